/*
 * Holds the out-of-line destructor of the abstract DNS-SD browser.
 */
#include "core/transport/dns_sd_browser.h"

namespace korvane {

DnsSdBrowser::~DnsSdBrowser() = default;

} // namespace korvane
