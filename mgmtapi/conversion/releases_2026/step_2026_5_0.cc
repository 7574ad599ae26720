// Release 2026.5.0: the refresh interval of custom dynamic address members
// lies between 20 and 43200; every stored interval outside is moved to the
// nearest bound. The step never ends the conversion.
#include <libxml/tree.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "mgmtapi/conversion/chain.h"
#include "mgmtapi/kit/handler_kit.h"

namespace conversion {

namespace {

constexpr long kIntervalMin = 20;
constexpr long kIntervalMax = 43200;
constexpr int kBlankLimit = 64;
constexpr int kKeptLimit = 16;  // the sign included

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// The interval `text` moved into range: 0 with `changed` telling whether
// `out` holds a new text, or -1 when the text is no number of the accepted
// form (blanks around an optional sign and digits).
int clamp_update_interval(const char *text, std::string &out, bool &changed) {
    changed = false;
    if (text == nullptr) return -1;
    const char *p = text;
    for (int blanks = 0; is_blank(*p); ++p)
        if (++blanks > kBlankLimit) return -1;
    std::string kept;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        kept += *p++;
    }
    const size_t sign = kept.size();
    bool too_long = false;
    while (is_digit(*p)) {
        if (kept.size() < kKeptLimit)
            kept += *p;
        else
            too_long = true;  // every further digit belongs to the too-long number
        ++p;
    }
    if (kept.size() == sign) return -1;
    for (int blanks = 0; is_blank(*p); ++p)
        if (++blanks > kBlankLimit) return -1;
    if (*p != '\0') return -1;

    long value = 0;
    if (too_long) {
        value = negative ? kIntervalMin : kIntervalMax;
    } else {
        errno = 0;
        const long long read = std::strtoll(kept.c_str(), nullptr, 10);
        if (errno != 0 || read < INT32_MIN || read > INT32_MAX)
            value = negative ? kIntervalMin : kIntervalMax;
        else if (read < kIntervalMin)
            value = kIntervalMin;
        else if (read > kIntervalMax)
            value = kIntervalMax;
        else
            return 0;
    }
    out = std::to_string(value);
    changed = true;
    return 0;
}

int clamp_custom_dynamic_update_intervals(int) {
    xmlDocPtr doc = kit::document();
    if (doc == nullptr) return 0;
    for (const char *at : {"/profile/address-group-list/address-group/addr-group-member/member/custom-dynamic-addrs/"
                           "update-interval",
                           "/profile/abs-alias-list/abs-alias/abs-alias-member-list/abs-alias-member/"
                           "custom-dynamic-addrs/update-interval"}) {
        kit::selection nodes(doc, at);
        // Text content is replaced in place: no node is added or removed,
        // so the selection stays valid through the walk.
        for (int i = 0; i < nodes.size(); ++i) {
            xmlChar *content = xmlNodeGetContent(nodes[i]);
            std::string clamped;
            bool changed = false;
            const int result = clamp_update_interval(reinterpret_cast<const char *>(content), clamped, changed);
            xmlFree(content);
            if (result == 0 && changed) xmlNodeSetContent(nodes[i], BAD_CAST clamped.c_str());
        }
    }
    return 0;
}

int convert_step_2026_5_0(int session, conversion_request *request, const char *) {
    if (request == nullptr) return 0;
    if (clamp_custom_dynamic_update_intervals(session) != 0)
        kit::error(session, kit::ERR_GENERAL,
                   "Failed to clamp custom dynamic address update-interval during configuration conversion");
    return 0;
}

}  // namespace conversion

KIT_REGISTER(step_2026_5_0, conversion::register_step("2026.5.0", conversion::convert_step_2026_5_0))
