/*
 * Holds the one Settings object, built on the first call.
 */
#include "core/sys/settings.hpp"

namespace tevrin::core::sys {

Settings& GlobalSettings() {
    static Settings settings;
    return settings;
}

}  // namespace tevrin::core::sys
