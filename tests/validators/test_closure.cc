// No call that answers 0 makes a sound configuration unsound: after each
// accepted call of a seeded sequence of adds, updates, inserts, deletes,
// whole lists and whole configurations over aliases, address groups,
// services and policies, the configuration read back passes the whole
// validation, holds each key once and names only what it stores.
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "../core/policy_fixture.h"
#include "../hooks/network_fixture.h"
#include "closure_check.h"

namespace {

// The index into this table is the `kind` taken by name_of, object, list_of and item_of, so the
// order here must match the letters in name_of and the cases in object. Each string serves as the
// element name and, with "-list" behind it, as the name of its list.
const char *const kKinds[] = {"alias", "address-group", "service"};
// Few names make the calls meet one another. kStart stores a0 to a2, g0, g1, s0 and s1, so a drawn
// number may hit a stored object or miss one, and references may name either.
constexpr int kNames = 4;

// The letter keeps names of different kinds apart: name_of(1, 2) is "g2". Kind 3 gives "p" for
// policies, which have no entry in kKinds and are built by abs_policy instead.
std::string name_of(int kind, int n) { return std::string(1, "agsp"[kind]) + std::to_string(n); }

// An object of the kind, naming another (or none) as `pick` says.
std::string object(int kind, int n, int pick) {
    // One number holds two choices. The remainder by 4 picks the object named and the quotient by
    // 4, taken modulo 3, picks the form: 4 gives other 0 and how 1, 8 gives other 0 and how 2.
    // `other` may equal n, so pick 5 for alias 1 makes an alias that names itself.
    const int other = pick % kNames, how = pick / kNames % 3;
    switch (kind) {
    case 0: {
        std::string member = how == 0   ? "<type>1</type><user>Any</user><address>Any</address><interface>Any</interface>"
                             : how == 1 ? "<type>2</type>" + el("alias-name", name_of(0, other))
                                        : "<type>1</type><user>Any</user>" + el("address", name_of(1, other)) +
                                              "<interface>Any</interface>";
        return "<alias>" + el("name", name_of(0, n)) + "<property>0</property><alias-member-list><alias-member>" +
               member + "</alias-member></alias-member-list></alias>";
    }
    // A group names no other object, so `how` and `other` play no part. The host part is 1 to 200,
    // which keeps the address valid for any pick that is not negative.
    case 1:
        return "<address-group>" + el("name", name_of(1, n)) + "<addr-group-member><member><type>1</type>" +
               el("host-ip-addr", "10.0." + std::to_string(n) + "." + std::to_string(1 + pick % 200)) +
               "</member></addr-group-member></address-group>";
    default:
        return "<service>" + el("name", name_of(2, n)) +
               (how == 0 ? "" : "<service-item><member><type>2</type>" + el("service-group-name", name_of(2, other)) +
                                    "</member></service-item>") +
               "<idle-timeout>0</idle-timeout></service>";
    }
}

std::string list_of(int kind) { return std::string("/profile/") + kKinds[kind] + "-list"; }
std::string item_of(int kind, int n) {
    return list_of(kind) + "/" + kKinds[kind] + "[name='" + name_of(kind, n) + "']";
}

// An abstract policy from a group to any address. Members naming an
// alias are not generated yet: a member naming an alias that is not
// stored is still accepted, its derived alias naming nothing (a reference
// judged at the call's end, which another change brings).
std::string abs_policy(int n, int pick) {
    // The group is drawn from all four names, stored or not, so a policy can also arrive with a
    // source that names nothing.
    const std::string from = policy_fixture::named(name_of(1, pick % kNames).c_str());
    return policy_fixture::policy(name_of(3, n), from, policy_fixture::named("Any"));
}

// The references in the starting objects run to stored ones: a1 is built with pick 4 and names a0,
// a2 with pick 8 names g0, and s1 with pick 4 names s0. Deleting a0, g0 or s0 therefore puts a
// reference at stake from the first step.
const std::string kStart =
    "<profile><for-version>12.1.0</for-version><system-parameters/><interface-list>" +
    net::physical("External", 0, 2) +
    "</interface-list><app-action-list><app-action><name>Global</name><property>0</property>"
    "<fallthrough>Allow</fallthrough></app-action></app-action-list><alias-list>" +
    policy_fixture::alias_any("Any", "Any") + object(0, 0, 0) + object(0, 1, 4) + object(0, 2, 8) +
    "</alias-list><address-group-list>" + object(1, 0, 0) + object(1, 1, 1) +
    "</address-group-list><service-list><service><name>HTTP</name><idle-timeout>0</idle-timeout></service>" +
    object(2, 0, 0) + object(2, 1, 4) +
    "</service-list><abs-policy-list/><policy-list/><alarm-action-list><alarm-action-sub-list>"
    "<alarm-action-type>4</alarm-action-type><alarms/></alarm-action-sub-list></alarm-action-list></profile>";

}  // namespace

// The helper edits text read back from the session, never the session itself. The result reaches
// the configuration through the update that the caller makes with it.
class ClosureTest : public AbsObjectTest {
protected:
    // `whole` with the node `place` selects in it taken out, or `fragment`
    // put in its place or, when nothing is there, at the end of `list`.
    std::string edited(const std::string &whole, const std::string &at, const std::string &place,
                       const std::string &fragment, const std::string &list) {
        unique_doc doc(xmlReadMemory(whole.data(), int(whole.size()), nullptr, nullptr, 0));
        if (!doc) return whole;
        // The selection is made before the edit, and its pointers belong to `doc`. Where `place`
        // matches several nodes, the first one is replaced or removed.
        std::vector<xmlNodePtr> found = closure::select(doc.get(), place);
        xmlNodePtr made = nullptr;
        if (!fragment.empty()) {
            unique_doc part(xmlReadMemory(fragment.data(), int(fragment.size()), nullptr, nullptr, 0));
            // The copy is deep and made for `doc`, because `part` and its nodes are freed at the
            // end of this block.
            if (part) made = xmlDocCopyNode(xmlDocGetRootElement(part.get()), doc.get(), 1);
        }
        if (!found.empty() && made != nullptr) {
            // xmlReplaceNode hands back the old node unlinked, and from then on no document owns
            // it, so it is freed here.
            xmlFreeNode(xmlReplaceNode(found[0], made));
        } else if (!found.empty()) {
            // xmlFreeNode does not unlink a node, so freeing it first would leave its parent and
            // siblings pointing at freed memory.
            xmlUnlinkNode(found[0]);
            xmlFreeNode(found[0]);
        } else if (made != nullptr) {
            std::vector<xmlNodePtr> lists = closure::select(doc.get(), list);
            // Without a list to hang it in, the copy has no parent, and freeing `doc` would not
            // free it.
            if (lists.empty()) xmlFreeNode(made);
            else xmlAddChild(lists[0], made);
        }
        // Selected after the edit: `at` decides how much is written out, the list alone or the
        // whole profile, from the same change.
        std::vector<xmlNodePtr> written = closure::select(doc.get(), at);
        if (written.empty()) return whole;
        std::unique_ptr<xmlBuffer, decltype(&xmlBufferFree)> text(xmlBufferCreate(), &xmlBufferFree);
        xmlNodeDump(text.get(), doc.get(), written[0], 0, 0);
        // The returned string copies the buffer before `text` and `doc` are destroyed.
        return reinterpret_cast<const char *>(xmlBufferContent(text.get()));
    }
};

TEST_F(ClosureTest, NoAcceptedCallOfASeededSequenceMakesTheConfigurationUnsound) {
    ASSERT_EQ(start(kStart), 0);
    mgmtapi_free_errs(0);
    // The start must be sound by itself, since a step that begins unsound is not judged below.
    const closure::verdict first = closure::of(0);
    ASSERT_TRUE(first.sound) << first.why;
    std::mt19937 random(65);
    // The output of mt19937 for a seed is fixed by the standard while that of the library's
    // distributions is not, so plain remainders give the same sequence with every library.
    auto roll = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    int accepted = 0;
    std::string history;  // the accepted calls since the last start
    for (int step = 0; step < 400; ++step) {
        // Every step takes these four draws and one more for the call, whatever the answers were,
        // so the step number in a failure stands for a fixed set of draws.
        const int kind = roll(3), n = roll(kNames), other = roll(kNames), pick = roll(1000);
        const std::string item = item_of(kind, n), fragment = object(kind, n, pick);
        const std::string list = list_of(kind);
        struct call {
            std::string what;
            std::function<int()> run;
        };
        // The closures hold references to this step's locals, so they must not outlive the step.
        // The texts are built for each entry, but one entry is run. The rename updates the object
        // `other` with a fragment named n, which changes its key when the two differ and may meet
        // a name already stored.
        const call calls[] = {
            {"add of " + fragment + " at " + list, [&] { return mgmtapi_add(0, list.c_str(), fragment.c_str(), -1); }},
            {"update of " + item + " to " + fragment, [&] { return mgmtapi_update(0, item.c_str(), fragment.c_str()); }},
            {"rename of " + item_of(kind, other) + " to " + fragment,
             [&] { return mgmtapi_update(0, item_of(kind, other).c_str(), fragment.c_str()); }},
            {"insert of " + fragment + " before " + item_of(kind, other),
             [&] { return mgmtapi_insert(0, item_of(kind, other).c_str(), fragment.c_str()); }},
            {"update-or-add of " + item + " to " + fragment,
             [&] { return mgmtapi_update_add(0, item.c_str(), fragment.c_str()); }},
            {"delete of " + item, [&] { return mgmtapi_delete(0, item.c_str()); }},
            {"whole " + list + " without " + item,
             [&] {
                 // The configuration is read when the closure runs, so the list sent is the
                 // current one less the item. When the item is not stored, the list goes back with
                 // the same content.
                 const std::string whole = edited(read("/profile"), list, item, "", list);
                 return mgmtapi_update(0, list.c_str(), whole.c_str());
             }},
            {"whole " + list + " with " + fragment,
             [&] {
                 const std::string whole = edited(read("/profile"), list, item, fragment, list);
                 return mgmtapi_update(0, list.c_str(), whole.c_str());
             }},
            {"whole configuration without " + item,
             [&] {
                 const std::string whole = edited(read("/profile"), "/profile", item, "", list);
                 return mgmtapi_update(0, "/profile", whole.c_str());
             }},
            {"whole configuration with " + fragment,
             [&] {
                 const std::string whole = edited(read("/profile"), "/profile", item, fragment, list);
                 return mgmtapi_update(0, "/profile", whole.c_str());
             }},
            {"add of the policy " + name_of(3, n),
             [&] { return mgmtapi_add(0, "/profile/abs-policy-list", abs_policy(n, pick).c_str(), -1); }},
            {"delete of the policy " + name_of(3, n),
             [&] {
                 const std::string at = "/profile/abs-policy-list/abs-policy[name='" + name_of(3, n) + "']";
                 return mgmtapi_delete(0, at.c_str());
             }},
        };
        const call &c = calls[roll(static_cast<int>(sizeof calls / sizeof calls[0]))];
        // Taken before the call, so that a fault is laid to the call that brought it in.
        const bool before = closure::of(0).sound;
        const int answer = c.run();
        mgmtapi_free_errs(0);
        // A refusal is no failure here, and it does not enter the history.
        if (answer != 0) continue;
        ++accepted;
        history += "\n  " + c.what;
        const closure::verdict after = closure::of(0);
        EXPECT_TRUE(!before || after.sound) << "step " << step << ", the " << c.what << ": " << after.why
                                            << "\nafter" << history;
        // A sequence goes on from a sound configuration only.
        if (!after.sound) {
            mgmtapi_close(0);
            history.clear();
            ASSERT_EQ(start(kStart), 0);
            mgmtapi_free_errs(0);
        }
    }
    // A sequence in which nearly every call is refused would pass without having checked anything,
    // so more than 30 of the 400 must be accepted.
    EXPECT_GT(accepted, 30) << accepted;
}
