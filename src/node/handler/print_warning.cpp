/*
 * Builds the warning texts and wraps a text between the two banners. The two text functions return
 * views that stay valid for the whole run, while WarningWithBanners returns a string of its own.
 * Nothing here prints; that is left to the caller.
 */
#include "node/handler/print_warning.hpp"

#include <string>

namespace tevrin::node::handler {

namespace {

constexpr std::string_view kWarningStart =
    "\n\n/*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*/\n"
    "/*-*-*-*-*-*-*-*-*-*-*- warning start -*-*-*-*-*-*-*-*-*-*-*/\n"
    "/*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*/\n\n";
constexpr std::string_view kWarningEnd =
    "\n\n/*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*/\n"
    "/*-*-*-*-*-*-*-*-*-*-*- warning end -*-*-*-*-*-*-*-*-*-*-*-*/\n"
    "/*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*/\n\n";

}  // namespace

std::string_view UpgradeWarningText() {
    // Built on the first call, which C++ makes safe between threads, and not changed afterwards,
    // so the returned view does not dangle.
    static const std::string text =
        "[Warning] You must update the Tevrin node software form " + std::string(kSoftwareSite) + "\n" +
        "          If an error is reported after upgrading the new version, please try to delete all block "
        "data and resynchronize\n" +
        "【警告】 你的节点软件版本低于全网正在使用的版本，升级 Tevrin 的节点软件，请访问 " +
        std::string(kSoftwareSite) + "\n" +
        "        如果升级新版本之后运行报错，请尝试删除所有区块数据后重新同步";
    return text;
}

std::string_view ForkWarningText() {
    return "[Warning] Block data fork is serious and cannot be synchronized. Please delete all data and "
           "restart.\n【警告】你的区块数据分叉严重，已超过80个区块与全网不匹配，若想恢复，请删除全部数据，"
           "并从头开始同步区块。";
}

std::string WarningWithBanners(std::string_view text) {
    std::string all;
    // The full length is known beforehand, so the three appends need no further allocation.
    all.reserve(kWarningStart.size() + text.size() + kWarningEnd.size());
    all.append(kWarningStart).append(text).append(kWarningEnd);
    return all;
}

}  // namespace tevrin::node::handler
