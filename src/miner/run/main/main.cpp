#include "core/sys/output.hpp"

int main() {
    tevrin::core::sys::PrintLine(
        "[Version] Tevrin node software: 0.1.7(20211117.2), p2p compatible: block version[1], transaction type "
        "[2], action kind [12], repair num [1]");
    return 0;
}
