// Release 2026.3.2 through mgmtapi_conversion_main: the IPsec proposal list
// begins with the predefined catalogue in its order, then the user's own.
#include <cstdio>
#include <string>
#include <vector>

#include "../core/markup_helpers.h"
#include "conversion_fixture.h"

namespace {

// The order is part of what is tested: names() is compared with this list element by element, and
// the `added` positions count from 1 in it, so ESP-AES256-SHA256 is 4 and ESP-DES-MD5 is 11.
const std::vector<std::string> kCatalogue = {
    "ESP-AES256-GCM", "ESP-AES192-GCM", "ESP-AES128-GCM", "ESP-AES256-SHA256", "ESP-AES128-SHA1", "ESP-AES-SHA1",
    "ESP-AES-MD5",    "ESP-3DES-SHA1",  "ESP-3DES-MD5",   "ESP-DES-SHA1",      "ESP-DES-MD5"};

// A proposal with a description that tells stored ones from catalogue ones.
std::string proposal(const std::string &name, int property, const std::string &description = "stored") {
    // Property 2 marks a proposal as predefined; the rows below give the user's own 0 or 1. The
    // lifetime of 7 differs from the 8 of an added ESP-AES-SHA1, so a test can tell which of the
    // two it reads.
    return "<ipsec-proposal>" + el("name", escaped(name)) + el("description", escaped(description)) +
           el("property", std::to_string(property)) +
           "<type>1</type><esp-transform><member><encryp-algm>12</encryp-algm><auth-algm>2</auth-algm>"
           "<lifetime>7</lifetime></member></esp-transform></ipsec-proposal>";
}
// The catalogue as stored, without the entries named in `without`.
std::string catalogue(const std::vector<std::string> &without = {}) {
    std::string out;
    // Names are left out by exact match and the others keep their order.
    for (const std::string &name : kCatalogue) {
        bool skip = false;
        for (const std::string &w : without) skip = skip || w == name;
        if (!skip) out += proposal(name, 2);
    }
    return out;
}
std::string list(const std::string &proposals) { return el("ipsec-proposal-list", proposals); }

// Callers append a position, which XPath counts from 1, or a predicate on the name.
const std::string kProposals = "/profile/ipsec-proposal-list/ipsec-proposal";

}  // namespace

class Step202632Test : public ConversionTest {
protected:
    // A null model stands for a conversion started without one. The result is 0 on success and -1
    // when the configuration is refused.
    int convert_202632(const std::string &body, const char *model = "ZRNM495") {
        return convert_body("2026.2.1", body, "2026.3.2", model);
    }
    std::vector<std::string> names() {
        std::vector<std::string> out;
        // After a refused conversion the count is -1, so the loop does not run and the list is
        // empty.
        const int n = converted_count(kProposals);
        for (int i = 1; i <= n; ++i) out.push_back(converted_text(kProposals + "[" + std::to_string(i) + "]/name"));
        return out;
    }
    std::string description(int position) {
        return converted_text(kProposals + "[" + std::to_string(position) + "]/description");
    }
};

TEST_F(Step202632Test, TheListIsOrderedAndCompleted) {
    std::vector<std::string> full = kCatalogue;
    std::vector<std::string> without_sha256 = kCatalogue;
    // Index 3 is ESP-AES256-SHA256; its removal leaves ten names and moves those behind it up by
    // one.
    without_sha256.erase(without_sha256.begin() + 3);
    // Takes `names` by value, so `full` stays unchanged for the rows that follow.
    auto with = [](std::vector<std::string> names, const std::vector<std::string> &more) {
        names.insert(names.end(), more.begin(), more.end());
        return names;
    };
    struct row {
        const char *what;
        std::string body;
        const char *model;
        std::vector<std::string> names;
        std::vector<int> added;  // positions that hold catalogue texts
    } rows[] = {
        {"in order", list(catalogue() + proposal("it's mine", 0)), "ZRNM495", with(full, {"it's mine"}), {}},
        {"a user proposal first", list(proposal("first", 0) + catalogue() + proposal("last", 1)), "ZRNM495",
         with(full, {"first", "last"}), {}},
        {"two predefined out of order",
         list(proposal("ESP-DES-MD5", 2) + catalogue({"ESP-DES-MD5"})), "ZRNM495", full, {}},
        {"the last entry missing", list(catalogue({"ESP-DES-MD5"}) + proposal("u", 0)), "ZRNM495",
         with(full, {"u"}), {11}},
        {"an empty list", list(""), "ZRNM495", full, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"an older model without SHA256", list(catalogue({"ESP-AES256-SHA256", "ESP-AES-MD5"})), "ZRNT10",
         without_sha256, {6}},
        {"an older model with SHA256", list(catalogue()), "ZRNXTM545", full, {}},
        {"no model", list(catalogue({"ESP-AES256-SHA256"})), nullptr, full, {4}},
        // Names of the catalogue that are not predefined are the user's.
        {"a user proposal of a catalogue name", list(catalogue() + proposal("ESP-AES128-SHA1", 0, "mine")), "ZRNM495",
         with(full, {"ESP-AES128-SHA1"}), {}},
        {"letter case counts", list(catalogue() + proposal("esp-aes-md5", 2)), "ZRNM495", with(full, {"esp-aes-md5"}),
         {}},
    };
    // In the row of the older model without SHA256 two entries are left out of the stored list,
    // but only ESP-AES-MD5 comes back. It is 7 in the full catalogue and 6 once ESP-AES256-SHA256
    // is gone, hence `added` is {6}.
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_EQ(convert_202632(r.body, r.model), 0) << error_text();
        EXPECT_EQ(names(), r.names);
        for (int i = 1; i <= static_cast<int>(r.names.size()); ++i) {
            bool added = false;
            for (int a : r.added) added = added || a == i;
            // Catalogue texts have an empty description, stored ones "stored" or "mine".
            EXPECT_EQ(description(i).empty(), added) << i;
        }
    }
}

TEST_F(Step202632Test, StoredProposalsKeepEveryElement) {
    // The user's proposal stands first and one entry is left out, so the list is both reordered
    // and completed here. Stored entries must keep their lifetime of 7, while the added one brings
    // the catalogue's 8.
    ASSERT_EQ(convert_202632(list(proposal("u", 0) + catalogue({"ESP-AES-SHA1"}))), 0) << error_text();
    EXPECT_EQ(converted_text(kProposals + "[name='u']/esp-transform/member/lifetime"), "7");
    EXPECT_EQ(converted_text(kProposals + "[name='ESP-AES-SHA1']/esp-transform/member/lifetime"), "8");
    EXPECT_EQ(converted_text(kProposals + "[name='ESP-AES-SHA1']/esp-transform/member/encryp-key-length"), "32");
    EXPECT_EQ(converted_text(kProposals + "[name='ESP-AES-GCM']"), "<none>");
    EXPECT_EQ(converted_text(kProposals + "[name='ESP-AES256-GCM']/esp-transform/member/encryp-algm"), "12");
}

TEST_F(Step202632Test, WithoutAModelAnAddedEntryIsReported) {
    ASSERT_EQ(convert_202632(list(catalogue({"ESP-AES256-SHA256"})), nullptr), 0) << error_text();
    // The leading newline in the search text requires the message to begin a line of its own.
    EXPECT_NE(info_text().find("\nNo appliance model was given: the IPsec proposal ESP-AES256-SHA256 was added"),
              std::string::npos)
        << info_text();
}

TEST_F(Step202632Test, WithoutAProposalListNothingIsAdded) {
    ASSERT_EQ(convert_202632("<abs-policy-list/>"), 0) << error_text();
    // A count of 0 rather than -1 shows that the output was written and just has no list.
    EXPECT_EQ(converted_count("/profile/ipsec-proposal-list"), 0);
}

TEST_F(Step202632Test, TheCapIsAThousandAndTwentyFourProposals) {
    std::string users;
    // 1024 - 11 = 1013 user proposals and the 11 of the catalogue reach the cap exactly.
    for (int i = 0; i < 1024 - 11; ++i) users += proposal("user " + std::to_string(i), 0);
    ASSERT_EQ(convert_202632(list(catalogue() + users)), 0) << error_text();
    EXPECT_EQ(converted_count(kProposals), 1024);
    // The first conversion left its output behind. Without this removal the last check would count
    // that file and could not show that the refused conversion wrote nothing.
    std::remove(destination_.c_str());
    EXPECT_EQ(convert_202632(list(catalogue() + users + proposal("one more", 0))), -1);
    EXPECT_EQ(converted_count("/profile"), -1);
}

TEST_F(Step202632Test, Failures) {
    struct row {
        const char *what;
        std::string body;
    } rows[] = {
        {"two predefined of one name", list(catalogue() + proposal("ESP-AES-SHA1", 2))},
        {"a proposal without a name", list(catalogue() + "<ipsec-proposal><type>1</type></ipsec-proposal>")},
        {"a proposal with an empty name", list("<ipsec-proposal><name/><type>1</type></ipsec-proposal>")},
    };
    // The first row differs from the accepted "a user proposal of a catalogue name" just in its
    // property: a second ESP-AES-SHA1 with property 2 is refused, whereas a repeated name with
    // property 0 is kept as the user's.
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(convert_202632(r.body), -1);
        EXPECT_EQ(converted_count("/profile"), -1);
    }
}
