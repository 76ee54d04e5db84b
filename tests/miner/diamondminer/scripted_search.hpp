// ScriptedSearch: the diamond search replaced for the diamond miner's tests. Each call is recorded; the
// test's answer decides whether it finds something at once, otherwise the call holds until its stop
// mark is set, as the real search does. Thread-safe: the miner's workers call it at once.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/fields/bytes_n.hpp"
#include "core/sys/bytes.hpp"
#include "miner/diamondminer/diamond_miner.hpp"
#include "support/captured_stdout.hpp"
#include "support/eventually.hpp"
#include "vexlo/diamond.hpp"

namespace tevrin::miner::diamondminer::fakes {

struct SearchCall {
    uint32_t first = 0;
    uint32_t end = 0;
    uint32_t number = 0;
    core::fields::Bytes32 prev;
    core::fields::Bytes21 address;
    core::sys::Bytes message;
};

// A find: the nonce and the 16-character result text.
inline vexlo::DiamondSearchResult Found(const std::array<uint8_t, 8>& nonce, const std::string& result) {
    vexlo::DiamondSearchResult found;
    found.nonce = nonce;
    std::copy_n(result.begin(), std::min(result.size(), found.result.size()), found.result.begin());
    return found;
}

using tevrin::testing::Eventually;

using tevrin::testing::CapturedStdout;

class ScriptedSearch {
  public:
    // The result of a call; nothing: the call holds until its stop mark is set. Set before the miner
    // starts; called with no lock held.
    std::function<std::optional<vexlo::DiamondSearchResult>(const SearchCall&)> answer;

    DiamondSearchFunction Function() {
        return [this](uint32_t first, uint32_t end, uint32_t number, const std::atomic<uint8_t>& stop,
                      std::span<const uint8_t, vexlo::kHashSize> prev,
                      std::span<const uint8_t, vexlo::kDiamondAddressSize> address,
                      std::span<const uint8_t> message) {
            SearchCall call{first,
                            end,
                            number,
                            core::fields::Bytes32(prev),
                            core::fields::Bytes21(address),
                            core::sys::Bytes(message.begin(), message.end())};
            {
                std::lock_guard<std::mutex> lock(mutex_);
                calls_.push_back(call);
                ++active_[number];
            }
            std::optional<vexlo::DiamondSearchResult> result = answer ? answer(call) : std::nullopt;
            while (!result && stop.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::lock_guard<std::mutex> lock(mutex_);
            --active_[number];
            return result.value_or(vexlo::DiamondSearchResult{});
        };
    }

    std::vector<SearchCall> Calls() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }
    size_t CallCount() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_.size();
    }
    // Calls under way, for one number or for all.
    int Active(std::optional<uint32_t> number = std::nullopt) const {
        std::lock_guard<std::mutex> lock(mutex_);
        int n = 0;
        for (const auto& [num, count] : active_) {
            if (!number || num == *number) n += count;
        }
        return n;
    }

  private:
    mutable std::mutex mutex_;  // guards calls_ and active_
    std::vector<SearchCall> calls_;
    std::map<uint32_t, int> active_;
};

}  // namespace tevrin::miner::diamondminer::fakes
