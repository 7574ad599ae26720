/*
 * Tests the linked list, the string hash set with its map variant, and the symbol table that
 * numbers names on top of the set. The checks look into the structures themselves, following
 * nodes, chains and counters, because a wrong tail or a misplaced entry may not show in a return
 * value. The smart pointers and explicit frees reflect a shared ownership rule: a container's free
 * function releases its contents, and the record is freed separately. A leak checker is needed to
 * notice contents that were not released.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "mgmtapi/core/support/containers.h"

namespace {

// Releasing takes two steps in this order: strset_free gives up the buckets and entries, which it
// reaches through the record, and only then may the record itself go.
struct set_deleter {
    void operator()(strset *set) const {
        strset_free(set);
        std::free(set);
    }
};
// A map is created by strset_new like a set, but must be released by strmap_free, because its
// entries own value strings as well as keys.
struct map_deleter {
    void operator()(strmap *set) const {
        strmap_free(set);
        std::free(set);
    }
};
struct sid_deleter {
    void operator()(sid_table *table) const {
        sid_table_free(table);
        std::free(table);
    }
};
using set_ptr = std::unique_ptr<strset, set_deleter>;
using map_ptr = std::unique_ptr<strmap, map_deleter>;
using sid_ptr = std::unique_ptr<sid_table, sid_deleter>;

// The reference hash: bytes are signed, arithmetic wraps at 32 bits.
uint32_t reference_hash(const std::string &key) {
    // Each step multiplies by 9 and adds the byte as a signed number. For "a\x80" that is 97, then
    // 873 - 128 = 745, which falls into bucket 233 of 512. The cast to signed char keeps this the
    // same on platforms where plain char is unsigned.
    uint32_t h = 0;
    for (char c : key)
        h = 9u * h + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
    return h;
}

// Every entry sits in the chain its hash selects, and the count matches.
void expect_consistent(const strset *set) {
    // Counting the entries reached catches one that was lost or linked twice while the table grew,
    // which the bucket check alone would miss.
    int32_t seen = 0;
    for (uint32_t b = 0; b < set->bucket_count; ++b)
        for (strset_entry *e = set->buckets[b]; e != nullptr; e = e->next) {
            ++seen;
            EXPECT_EQ(reference_hash(e->text) % set->bucket_count, b) << e->text;
        }
    EXPECT_EQ(seen, set->entry_count);
}

std::vector<void *> items_of(const slist &list) {
    std::vector<void *> out;
    for (slist_node *n = list.head; n != nullptr; n = n->next) out.push_back(n->item);
    return out;
}

// These exist for their distinct addresses. They are not heap memory, so a list holding them must
// be emptied by removal and never by slist_clear, which frees the items.
int a_, b_, c_, d_;
void *const A = &a_;
void *const B = &b_;
void *const C = &c_;
void *const D = &d_;

}  // namespace

// ---- list --------------------------------------------------------------------

TEST(Slist, InsertKeepsHeadTailAndCount) {
    slist list;
    // The record is filled with wrong values first, so that the checks show slist_init setting
    // each field and not memory that happened to be zero.
    list.count = 7;
    list.head = list.tail = reinterpret_cast<slist_node *>(&list);
    ASSERT_EQ(slist_init(&list), &list);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.head, nullptr);
    EXPECT_EQ(list.tail, nullptr);

    ASSERT_EQ(slist_insert_after(&list, nullptr, B), 0);  // empty: head and tail
    EXPECT_EQ(list.head, list.tail);
    ASSERT_EQ(slist_append(&list, D), 0);
    EXPECT_EQ(list.tail->item, D);
    ASSERT_EQ(slist_insert_after(&list, nullptr, A), 0);  // new head, tail kept
    EXPECT_EQ(list.tail->item, D);
    // The list is A, B, D here and head->next is B, so C lands between B and D and the tail must
    // not move.
    ASSERT_EQ(slist_insert_after(&list, list.head->next, C), 0);  // in the middle
    EXPECT_EQ(list.tail->item, D);
    EXPECT_EQ(list.count, 4);
    EXPECT_EQ(items_of(list), (std::vector<void *>{A, B, C, D}));

    ASSERT_EQ(slist_insert_after(&list, list.tail, A), 0);  // after the tail moves it
    EXPECT_EQ(list.tail->item, A);
    EXPECT_EQ(list.tail->next, nullptr);

    void *item = nullptr;
    // Removal is repeated until it fails on the empty list. This releases the nodes but leaves the
    // items alone.
    while (slist_remove_after(&list, nullptr, &item) == 0) {
    }
    EXPECT_EQ(list.count, 0);
}

TEST(Slist, RemoveAfter) {
    slist list;
    slist_init(&list);
    // The variable is preset to A, so the check after the failed removal shows that the output is
    // left untouched.
    void *item = A;
    EXPECT_EQ(slist_remove_after(&list, nullptr, &item), -1);  // empty
    EXPECT_EQ(item, A);

    slist_append(&list, A);
    slist_append(&list, B);
    slist_node *first = list.head;
    EXPECT_EQ(slist_remove_after(&list, list.tail, &item), -1);  // no successor
    // Removing the last node through its predecessor is the case where the tail has to step back,
    // here from B to the node of A.
    ASSERT_EQ(slist_remove_after(&list, first, &item), 0);      // last, through predecessor
    EXPECT_EQ(item, B);
    EXPECT_EQ(list.tail, first);
    EXPECT_EQ(first->next, nullptr);
    EXPECT_EQ(list.count, 1);

    ASSERT_EQ(slist_remove_after(&list, nullptr, &item), 0);  // only node
    EXPECT_EQ(item, A);
    EXPECT_EQ(list.head, nullptr);
    EXPECT_EQ(list.tail, nullptr);
    EXPECT_EQ(list.count, 0);

    slist_append(&list, A);
    slist_append(&list, B);
    slist_append(&list, C);
    ASSERT_EQ(slist_remove_after(&list, list.head, &item), 0);  // middle
    EXPECT_EQ(item, B);
    EXPECT_EQ(items_of(list), (std::vector<void *>{A, C}));
    EXPECT_EQ(list.tail->item, C);
    // With two nodes left, taking the head makes C both head and tail. The removal after the check
    // releases that last node.
    ASSERT_EQ(slist_remove_after(&list, nullptr, &item), 0);  // head of two
    EXPECT_EQ(list.head, list.tail);
    slist_remove_after(&list, nullptr, &item);
}

TEST(Slist, ClearReleasesItemsAndZeroes) {
    slist list;
    slist_init(&list);
    for (const char *text : {"one", "two", "three"}) {
        // The copies come from malloc because slist_clear hands the items to free; the extra byte
        // holds the terminator.
        char *copy = static_cast<char *>(std::malloc(std::strlen(text) + 1));
        std::strcpy(copy, text);
        ASSERT_EQ(slist_append(&list, copy), 0);
    }
    slist_clear(&list);  // the leak checker sees any item left behind
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.head, nullptr);
    EXPECT_EQ(list.tail, nullptr);
    // Clearing an already empty list is allowed. A null item is stored as an ordinary node, and
    // the last clear has to cope with it.
    slist_clear(&list);
    EXPECT_EQ(slist_append(&list, nullptr), 0);  // usable again
    slist_clear(&list);
}

// ---- hash set and map --------------------------------------------------------

TEST(Strset, NewChoosesBucketCount) {
    // Zero and negative requests fall back to 512 buckets. A positive one is taken as it is: 7
    // stays 7.
    for (int asked : {0, -3}) {
        set_ptr set(strset_new(asked));
        ASSERT_TRUE(set);
        EXPECT_EQ(set->bucket_count, 512u);
        EXPECT_EQ(set->entry_count, 0);
    }
    set_ptr seven(strset_new(7));
    ASSERT_TRUE(seven);
    EXPECT_EQ(seven->bucket_count, 7u);
}

// Adding a key that is already there returns its existing entry and leaves the count alone. Keys
// match by exact length and case, so "alph", "alphas" and "Alpha" all miss. The empty string is a
// key of its own, while null is not a key.
TEST(Strset, AddFindsExactKeysAndKeepsPrivateCopies) {
    set_ptr set(strset_new(0));
    char key[] = "alpha";
    strset_entry *e = strset_add(set.get(), key);
    ASSERT_NE(e, nullptr);
    EXPECT_NE(e->text, key);
    EXPECT_EQ(e->value.ptr, nullptr);
    key[0] = 'X';  // the caller's buffer is not the key
    EXPECT_EQ(strset_find(set.get(), "alpha"), e);
    EXPECT_EQ(strset_add(set.get(), "alpha"), e);
    EXPECT_EQ(set->entry_count, 1);
    EXPECT_EQ(strset_find(set.get(), "Alpha"), nullptr);
    EXPECT_EQ(strset_find(set.get(), "alph"), nullptr);
    EXPECT_EQ(strset_find(set.get(), "alphas"), nullptr);
    EXPECT_EQ(strset_find(set.get(), nullptr), nullptr);
    EXPECT_EQ(strset_add(set.get(), nullptr), nullptr);
    ASSERT_NE(strset_add(set.get(), ""), nullptr);
    EXPECT_EQ(set->entry_count, 2);
}

TEST(Strset, HashCountsHighBytesAsNegative) {
    // Counted unsigned, these would land in 255, 489 and 283.
    struct row {
        const char *key;
        uint32_t bucket;
    } rows[] = {{"\xff", 511}, {"a\x80", 233}, {"caf\xe9", 27}};
    set_ptr set(strset_new(512));
    for (const row &r : rows) {
        // The row's bucket is checked against the reference first, so that a mistake in the table
        // is not mistaken for one in the set.
        ASSERT_EQ(reference_hash(r.key) % 512, r.bucket) << "table row";
        strset_entry *e = strset_add(set.get(), r.key);
        ASSERT_NE(e, nullptr);
        bool found = false;
        for (strset_entry *c = set->buckets[r.bucket]; c != nullptr; c = c->next) found |= c == e;
        EXPECT_TRUE(found) << "bucket " << r.bucket;
        EXPECT_EQ(strset_find(set.get(), r.key), e);
    }
}

TEST(Strset, NewEntriesGoToChainHead) {
    // A single bucket forces all keys into one chain, which makes the order visible. Adding "a"
    // again neither moves it to the head nor adds a second entry.
    set_ptr set(strset_new(1));
    strset_add(set.get(), "a");
    strset_add(set.get(), "b");
    strset_add(set.get(), "a");
    ASSERT_NE(set->buckets[0], nullptr);
    EXPECT_STREQ(set->buckets[0]->text, "b");
    EXPECT_STREQ(set->buckets[0]->next->text, "a");
    EXPECT_EQ(set->buckets[0]->next->next, nullptr);
}

// Growth happens on the first entry beyond four per bucket, and the new size is the next prime
// above twice the old one. From 3 buckets, 12 keys fit and the 13th leads past 6 to 7; from 512,
// the 2049th key leads past 1024 to 1031.
TEST(Strset, GrowsPastFourPerBucketToNextPrime) {
    struct row {
        int asked;
        uint32_t before;
        uint32_t after;
    } rows[] = {{1, 1, 3}, {3, 3, 7}, {0, 512, 1031}, {1031, 1031, 2063}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.asked);
        set_ptr set(strset_new(r.asked));
        std::vector<std::string> keys;
        // This makes one key more than fits, that is 5 keys for one bucket. The last is held back
        // for the step that must trigger the growth.
        for (uint32_t i = 0; i <= 4 * r.before; ++i) keys.push_back("key-" + std::to_string(i));
        for (uint32_t i = 0; i < 4 * r.before; ++i)
            ASSERT_NE(strset_add(set.get(), keys[i].c_str()), nullptr);
        EXPECT_EQ(set->bucket_count, r.before);  // exactly four per bucket: no growth
        ASSERT_NE(strset_add(set.get(), keys.back().c_str()), nullptr);
        EXPECT_EQ(set->bucket_count, r.after);
        EXPECT_EQ(set->entry_count, static_cast<int32_t>(keys.size()));
        expect_consistent(set.get());
        for (const std::string &k : keys) {
            strset_entry *e = strset_find(set.get(), k.c_str());
            ASSERT_NE(e, nullptr) << k;
            EXPECT_EQ(k, e->text);
        }
    }
}

TEST(Strmap, KeepsFirstValueAndReleasesValues) {
    map_ptr map(strset_new(4));
    strset_entry *e = strmap_add(map.get(), "host", "10.0.0.1");
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->value.value, "10.0.0.1");
    // A second add under the same key returns the first entry and ignores the new value; it does
    // not replace it.
    EXPECT_EQ(strmap_add(map.get(), "host", "10.0.0.2"), e);
    EXPECT_STREQ(e->value.value, "10.0.0.1");
    EXPECT_EQ(strmap_add(map.get(), nullptr, "x"), nullptr);
    // With "host" there are 41 entries. Four buckets hold 16, so the table must grow on the way,
    // and each value has to move along with its key.
    for (int i = 0; i < 40; ++i) {  // across growth, values stay with keys
        std::string k = "k" + std::to_string(i);
        std::string v = "v" + std::to_string(i);
        ASSERT_NE(strmap_add(map.get(), k.c_str(), v.c_str()), nullptr);
    }
    expect_consistent(map.get());
    for (int i = 0; i < 40; ++i) {
        strset_entry *found = strset_find(map.get(), ("k" + std::to_string(i)).c_str());
        ASSERT_NE(found, nullptr);
        EXPECT_EQ("v" + std::to_string(i), found->value.value);
    }
    // The deleter's strmap_free must release every value (leak checker).
}

TEST(Strset, FreeLeavesAnEmptyRecord) {
    auto *set = strset_new(2);
    ASSERT_NE(set, nullptr);
    // Ten keys exceed the eight that two buckets hold, so the release is tested on a table that
    // has already grown.
    for (const char *k : {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}) strset_add(set, k);
    strset_free(set);
    EXPECT_EQ(set->buckets, nullptr);
    EXPECT_EQ(strset_find(set, "a"), nullptr);
    strset_free(set);  // a second release is harmless
    std::free(set);
}

// ---- symbol table ----------------------------------------------------------

TEST(Sid, InternLookupAndName) {
    sid_ptr table(sid_table_new(0));
    ASSERT_TRUE(table);
    // Numbers start at 1 because 0 means that there is no such name. Slot 0 still has a text,
    // "NO_SID", so that number can be printed too.
    EXPECT_EQ(table->next_number, 1);
    EXPECT_EQ(table->capacity, 512);
    EXPECT_STREQ(sid_table_name(table.get(), 0), "NO_SID");
    EXPECT_EQ(sid_table_lookup(table.get(), "web"), 0);

    EXPECT_EQ(sid_table_intern(table.get(), "web"), 1);
    EXPECT_EQ(sid_table_intern(table.get(), "mail"), 2);
    // Interning a known name returns its old number and uses up no new one, which is why
    // next_number ends at 3 after three calls.
    EXPECT_EQ(sid_table_intern(table.get(), "web"), 1);
    EXPECT_EQ(sid_table_lookup(table.get(), "mail"), 2);
    EXPECT_EQ(sid_table_lookup(table.get(), "ftp"), 0);
    EXPECT_EQ(sid_table_lookup(table.get(), nullptr), 0);
    EXPECT_EQ(sid_table_intern(table.get(), nullptr), 0);
    EXPECT_EQ(table->next_number, 3);

    // The name is the set's own key, not a second copy.
    EXPECT_EQ(sid_table_name(table.get(), 2), strset_find(table->set, "mail")->text);
    EXPECT_EQ(sid_table_name(table.get(), 3), nullptr);  // not handed out
    EXPECT_EQ(sid_table_name(table.get(), -1), nullptr);
}

TEST(Sid, NameArrayDoublesAndEarlierNumbersStay) {
    sid_ptr table(sid_table_new(16));
    std::vector<std::string> names;
    for (int i = 1; i <= 1100; ++i) names.push_back("obj-" + std::to_string(i));
    for (int i = 1; i <= 1100; ++i) {
        ASSERT_EQ(sid_table_intern(table.get(), names[i - 1].c_str()), i);
        // Slot 0 is taken by "NO_SID", so 511 names exactly fill 512 slots and number 512 forces
        // the first doubling. Number 1024 forces the second, which gives the 2048 checked below.
        if (i == 511) {
            EXPECT_EQ(table->capacity, 512);
        }
        if (i == 512) {
            EXPECT_EQ(table->capacity, 1024);
        }
    }
    EXPECT_EQ(table->capacity, 2048);
    EXPECT_STREQ(sid_table_name(table.get(), 0), "NO_SID");
    // Both directions are checked after the two doublings: the array must keep its older names,
    // and the set must still give the number each name first received.
    for (int i = 1; i <= 1100; ++i) {
        EXPECT_EQ(names[i - 1], sid_table_name(table.get(), i));
        EXPECT_EQ(sid_table_lookup(table.get(), names[i - 1].c_str()), i);
    }
}

// The result tells a new name (1) from a present one (0) and from a null name or table (-1). A
// name already present keeps its number: "lan" offered again with 2 is refused and still looks up
// as 1. "LAN" counts as a different name.
TEST(Sid, AddUniqueTellsNewFromPresent) {
    sid_ptr table(sid_table_new(0));
    EXPECT_EQ(sid_table_add_unique(1, "lan", table.get()), 1);
    EXPECT_EQ(sid_table_add_unique(1, "lan", table.get()), 0);
    EXPECT_EQ(sid_table_add_unique(2, "LAN", table.get()), 1);
    EXPECT_EQ(sid_table_add_unique(2, "lan", table.get()), 0);
    EXPECT_EQ(sid_table_lookup(table.get(), "lan"), 1);
    EXPECT_EQ(sid_table_add_unique(1, nullptr, table.get()), -1);
    EXPECT_EQ(sid_table_add_unique(1, "x", nullptr), -1);
}

TEST(Sid, FreeReleasesContentsOnly) {
    auto *table = sid_table_new(0);
    ASSERT_NE(table, nullptr);
    sid_table_intern(table, "a");
    sid_table_free(table);
    // The members are null after the release, and a lookup on the emptied record answers 0 instead
    // of following an old pointer. The record still has to be freed by the caller.
    EXPECT_EQ(table->set, nullptr);
    EXPECT_EQ(table->names, nullptr);
    EXPECT_EQ(sid_table_lookup(table, "a"), 0);
    std::free(table);
}
