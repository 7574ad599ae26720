// The release a configuration names: its form, and that it matches the
// device's own release.
#include "mgmtapi/validators/system/version_checks.h"

#include <cstring>
#include <string>

#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/services/policy_queries.h"
#include "mgmtapi/services/text_reads.h"

namespace validators {

namespace {

// Catalogue numbers for a malformed release, an incompatible configuration and a release that
// differs from the device's.
enum { MSG_VERSION_FORM = 60, MSG_INCOMPATIBLE = 350, MSG_VERSION_MISMATCH = 370 };

// The longest release text a for-version fragment may carry.
constexpr size_t kVersionMax = 255;

}  // namespace

// Only reports: it returns nothing, so the caller must fail on its own, as
// static_binds_carry_devices does.
void config_version_incompatible_report(int session) {
    std::optional<std::string> version = kit::get_for_validation(session, "/profile/for-version/text()");
    if (!version) {
        kit::error(session, kit::ERR_VALUE, "Fail to get for-version.");
        return;
    }
    kit::refuse(session, MSG_INCOMPATIBLE, "The configuration is not compatible with Olvestra ZRN OS version %s.",
                {kit::message_text(svc::read_value(*version))});
}

// Accepts digits and dots with exactly two dots, none next to each other: "11.7.2" passes, "11.7"
// has one dot too few and "11..7" has two adjacent ones.
int version_format_check(int session, const char *version) {
    if (version == nullptr) return kit::fail(session, "The release version is missing.");
    int dots = 0;
    bool well_formed = true;
    for (const char *p = version; *p != '\0'; ++p) {
        if (*p == '.') {
            ++dots;
            // Reading p[1] stays within the string, since after the last character it is the
            // terminating zero.
            if (p[1] == '.') well_formed = false;
        } else if (*p < '0' || *p > '9') {
            // The dot count is incomplete after this break, which does no harm because the flag
            // alone already refuses.
            well_formed = false;
            break;
        }
    }
    if (well_formed && dots == 2) return 0;
    const std::string shown = kit::message_text(version);
    kit::catalogue(session, MSG_VERSION_FORM, {shown});
    kit::error(session, kit::ERR_GENERAL, "The version number should be X.Y.Z, but it is %s ", shown.c_str());
    return -1;
}

// Used both for a release written alone and by release_rule for a whole configuration, so the two
// give the same verdict.
int version_consistency_check(int session, const char *version) {
    if (version == nullptr) return kit::fail(session, "The release version is missing.");
    // The three-part form is demanded from 11.4 on; an older release goes straight to the
    // comparison below.
    if (compare_versions(version, "11.4") >= 0 && version_format_check(session, version) != 0) return -1;
    const char *device = kit::os_release(session);
    // With no device release to compare against, the form check above is the only one that
    // applies.
    if (device == nullptr) return 0;
    // The device's release is normalised before comparing, and the message shows this normalised
    // text.
    std::optional<std::string> normalised = version_add_patch(device);
    if (!normalised) return kit::fail(session, "The release of the device cannot be read.");
    // Only equality passes, so a configuration from a newer release is refused just like one from
    // an older release.
    if (compare_versions(version, normalised->c_str()) == 0) return 0;
    const std::string shown = kit::message_text(version), installed = kit::message_text(*normalised);
    kit::catalogue(session, MSG_VERSION_MISMATCH, {shown, installed});
    kit::error(session, kit::ERR_GENERAL,
               "The configuration file version (%s) does not match the version of Olvestra ZRN OS (%s) installed on "
               "the device.",
               shown.c_str(), installed.c_str());
    return -1;
}

namespace {

// The release written alone: "<for-version>" + text + "</for-version>",
// the text taken as it stands (blanks included).
int for_version_validate(int session, const char *, const char *, char *, const char *xml) {
    // A null text stands for a delete here and is refused, unlike in validators that let deletes
    // through.
    if (xml == nullptr) return kit::fail(session, "The release version (for-version) cannot be deleted.");
    static const char open[] = "<for-version>", close[] = "</for-version>";
    const size_t length = std::strlen(xml), tags = std::strlen(open) + std::strlen(close);
    // The length test must come first: the tags take 13 + 14 = 27 characters, and a shorter text
    // would put the closing tag comparison before the start of the string.
    if (length < tags || std::strncmp(xml, open, std::strlen(open)) != 0 ||
        std::strcmp(xml + length - std::strlen(close), close) != 0)
        return kit::fail(session, "The release version must be written as <for-version>X.Y.Z</for-version>.");
    // The limit covers only the text between the tags: 255 characters pass and 256 are refused.
    if (length - tags > kVersionMax)
        return kit::element_too_long(session, "for-version", length - tags, static_cast<int>(kVersionMax));
    // For "<for-version>11.7.2</for-version>", 33 characters less 27 leaves 6, copied from offset
    // 13. Blanks are kept, so from 11.4 on the form check refuses them.
    const std::string version(xml + std::strlen(open), length - tags);
    return version_consistency_check(session, version.c_str());
}

}  // namespace

}  // namespace validators

KIT_REGISTER(for_version_row, kit::register_validator("for-version", validators::for_version_validate))
