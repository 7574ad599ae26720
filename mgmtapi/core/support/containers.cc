/*
 * Stores list items, texts and numbers in plain malloc'd records, and reports failure through
 * null, 0 or -1. The string map and the symbol table both rest on the hash set: strset_insert adds
 * every entry, and the symbol table writes a number into the entry's value field. Growth relinks
 * entries and never moves them, so an entry and its text keep their address until the set is
 * released. The symbol table depends on that, since its array of names points straight at those
 * texts. Nothing here takes a lock.
 */
#include "mgmtapi/core/support/containers.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr int DEFAULT_BUCKETS = 512;
constexpr int SID_INITIAL_CAPACITY = 512;
const char NO_SID_NAME[] = "NO_SID";

// Bytes count as signed 8-bit numbers, so keys with bytes above 127 land
// where the rest of the system expects them.
uint32_t key_hash(const char *text) {
    uint32_t h = 0;
    for (const char *p = text; *p != '\0'; ++p) {
        int32_t c = static_cast<int8_t>(static_cast<unsigned char>(*p));
        // For "ab" the first step gives 97 and the second 9 * 97 + 98 = 971, which is bucket 459
        // of 512. A byte 0xE9 counts as -23; the unsigned sum wraps, so no step overflows.
        h = 9u * h + static_cast<uint32_t>(c);
    }
    return h;
}

bool is_prime(uint64_t n) {
    if (n < 2) return false;
    if (n % 2 == 0) return n == 2;
    for (uint64_t d = 3; d * d <= n; d += 2)
        if (n % d == 0) return false;
    return true;
}

char *copy_text(const char *text) {
    size_t len = std::strlen(text);
    char *copy = static_cast<char *>(std::malloc(len + 1));
    if (copy != nullptr) std::memcpy(copy, text, len + 1);
    return copy;
}

// Keeps chains short; a failed allocation keeps the old array.
void strset_grow_if_needed(strset *set) {
    uint64_t old_count = set->bucket_count;
    // Grows once the average chain is longer than four entries. With 512 buckets the 2049th entry
    // triggers it: the search starts at 1025 and stops at 1031, the next prime.
    if (static_cast<uint64_t>(set->entry_count) <= 4 * old_count) return;
    uint64_t size = 2 * old_count + 1;
    while (!is_prime(size)) ++size;
    // The hash is reduced with a 32-bit modulus, so a larger size would be cut short by the cast.
    // The set then simply keeps its present array.
    if (size > UINT32_MAX) return;
    auto **buckets = static_cast<strset_entry **>(std::calloc(size, sizeof(strset_entry *)));
    if (buckets == nullptr) return;
    for (uint64_t i = 0; i < old_count; ++i) {
        strset_entry *entry = set->buckets[i];
        while (entry != nullptr) {
            // The successor is read first because the entry's own link is overwritten when it
            // joins its new chain.
            strset_entry *next = entry->next;
            uint32_t b = key_hash(entry->text) % static_cast<uint32_t>(size);
            entry->next = buckets[b];
            buckets[b] = entry;
            entry = next;
        }
    }
    std::free(set->buckets);
    set->buckets = buckets;
    set->bucket_count = static_cast<uint32_t>(size);
}

strset_entry *strset_insert(strset *set, const char *text, const char *value) {
    if (set == nullptr || text == nullptr) return nullptr;
    // An existing entry comes back untouched and `value` is ignored, so the first value stored for
    // a key stays.
    if (strset_entry *found = strset_find(set, text)) return found;
    // The zeroed record matters to sid_table_intern, which takes a value of 0 to mean that no
    // number has been given yet.
    auto *entry = static_cast<strset_entry *>(std::calloc(1, sizeof(strset_entry)));
    if (entry == nullptr) return nullptr;
    entry->text = copy_text(text);
    if (entry->text == nullptr) {
        std::free(entry);
        return nullptr;
    }
    if (value != nullptr) {
        entry->value.value = copy_text(value);
        if (entry->value.value == nullptr) {
            std::free(entry->text);
            std::free(entry);
            return nullptr;
        }
    }
    // The bucket belongs to the current array, so the entry is linked before any growth; growing
    // then moves it along with the others.
    uint32_t b = key_hash(text) % set->bucket_count;
    entry->next = set->buckets[b];
    set->buckets[b] = entry;
    ++set->entry_count;
    strset_grow_if_needed(set);
    return entry;
}

// `values` may be true only for maps. In a symbol table the same union holds a number, which must
// not reach free(). Clearing the fields at the end makes a second release harmless.
void strset_release(strset *set, bool values) {
    if (set == nullptr) return;
    if (set->buckets != nullptr) {
        for (uint32_t i = 0; i < set->bucket_count; ++i) {
            strset_entry *entry = set->buckets[i];
            while (entry != nullptr) {
                strset_entry *next = entry->next;
                if (values) std::free(entry->value.value);
                std::free(entry->text);
                std::free(entry);
                entry = next;
            }
        }
        std::free(set->buckets);
    }
    set->buckets = nullptr;
    set->bucket_count = 0;
    set->entry_count = 0;
}

}  // namespace

// ---- singly linked list ----------------------------------------------------

slist *slist_init(slist *list) {
    if (list == nullptr) return nullptr;
    list->count = 0;
    list->head = nullptr;
    list->tail = nullptr;
    return list;
}

// A null `node` inserts at the head. Both branches keep `tail` on the last node, which
// slist_append relies on; on an empty list its tail is null, so appending becomes a head insert.
int slist_insert_after(slist *list, slist_node *node, void *item) {
    if (list == nullptr) return -1;
    auto *fresh = static_cast<slist_node *>(std::malloc(sizeof(slist_node)));
    if (fresh == nullptr) return -1;
    fresh->item = item;
    if (node != nullptr) {
        fresh->next = node->next;
        node->next = fresh;
        if (list->tail == node) list->tail = fresh;
    } else {
        fresh->next = list->head;
        list->head = fresh;
        if (list->tail == nullptr) list->tail = fresh;
    }
    ++list->count;
    return 0;
}

int slist_append(slist *list, void *item) {
    if (list == nullptr) return -1;
    return slist_insert_after(list, list->tail, item);
}

// Removes the node after `node`, or the head when `node` is null. Only the node is freed: the item
// goes to the caller through `item`, and with a null `item` the pointer is dropped unreleased.
// Returns -1 when there is nothing to remove.
int slist_remove_after(slist *list, slist_node *node, void **item) {
    if (list == nullptr || list->head == nullptr) return -1;
    slist_node *gone;
    if (node != nullptr) {
        gone = node->next;
        if (gone == nullptr) return -1;
        node->next = gone->next;
        if (list->tail == gone) list->tail = node;
    } else {
        gone = list->head;
        list->head = gone->next;
        if (list->head == nullptr) list->tail = nullptr;
    }
    if (item != nullptr) *item = gone->item;
    std::free(gone);
    --list->count;
    return 0;
}

void slist_clear(slist *list) {
    if (list == nullptr) return;
    void *item = nullptr;
    while (slist_remove_after(list, nullptr, &item) == 0) std::free(item);
    slist_init(list);
}

// ---- hash set and map --------------------------------------------------------

strset *strset_new(int buckets) {
    // A positive count is taken as given, without rounding to a prime; primes come in only when
    // the set grows.
    uint32_t count = buckets <= 0 ? DEFAULT_BUCKETS : static_cast<uint32_t>(buckets);
    auto *set = static_cast<strset *>(std::calloc(1, sizeof(strset)));
    if (set == nullptr) return nullptr;
    set->buckets = static_cast<strset_entry **>(std::calloc(count, sizeof(strset_entry *)));
    if (set->buckets == nullptr) {
        std::free(set);
        return nullptr;
    }
    set->bucket_count = count;
    set->entry_count = 0;
    return set;
}

strset_entry *strset_find(const strset *set, const char *text) {
    if (set == nullptr || text == nullptr || set->buckets == nullptr) return nullptr;
    uint32_t b = key_hash(text) % set->bucket_count;
    for (strset_entry *entry = set->buckets[b]; entry != nullptr; entry = entry->next)
        if (std::strcmp(entry->text, text) == 0) return entry;
    return nullptr;
}

strset_entry *strset_add(strset *set, const char *text) {
    return strset_insert(set, text, nullptr);
}

strset_entry *strmap_add(strmap *set, const char *key, const char *value) {
    return strset_insert(set, key, value);
}

void strset_free(strset *set) { strset_release(set, false); }

void strmap_free(strmap *set) { strset_release(set, true); }

// ---- symbol table ----------------------------------------------------------

sid_table *sid_table_new(int buckets) {
    auto *table = static_cast<sid_table *>(std::calloc(1, sizeof(sid_table)));
    if (table == nullptr) return nullptr;
    table->set = strset_new(buckets);
    table->names =
        static_cast<const char **>(std::calloc(SID_INITIAL_CAPACITY, sizeof(const char *)));
    // Either allocation may have failed. sid_table_free copes with a null set or null names, so
    // one path releases whatever was made.
    if (table->set == nullptr || table->names == nullptr) {
        sid_table_free(table);
        std::free(table);
        return nullptr;
    }
    // Slot 0 is a constant string and has no entry in the set. Real numbers start at 1, which
    // leaves 0 free to mean "none".
    table->names[0] = NO_SID_NAME;
    table->next_number = 1;
    table->capacity = SID_INITIAL_CAPACITY;
    return table;
}

void sid_table_free(sid_table *table) {
    if (table == nullptr) return;
    // This also frees the texts that `names` points to, so afterwards only the array itself is
    // left to free.
    strset_free(table->set);
    std::free(table->set);
    std::free(table->names);
    table->set = nullptr;
    table->names = nullptr;
    table->next_number = 0;
    table->capacity = 0;
}

int sid_table_intern(sid_table *table, const char *text) {
    if (table == nullptr || table->set == nullptr || table->names == nullptr) return 0;
    strset_entry *entry = strset_add(table->set, text);
    if (entry == nullptr) return 0;
    if (entry->value.number != 0) return static_cast<int>(entry->value.number);
    // Capacity 512 holds numbers 0 to 511, so the 512th distinct text finds next_number at 512 and
    // doubles the array to 1024.
    if (table->next_number >= table->capacity) {
        // An entry left without a number is retried by the next intern and
        // looks never interned to lookups meanwhile.
        if (table->capacity > INT32_MAX / 2) return 0;
        int capacity = table->capacity * 2;
        auto *names = static_cast<const char **>(
            std::realloc(table->names, static_cast<size_t>(capacity) * sizeof(const char *)));
        // A failed realloc leaves the old array valid and still owned by the table, so the numbers
        // already given keep working.
        if (names == nullptr) return 0;
        std::memset(names + table->capacity, 0,
                    static_cast<size_t>(capacity - table->capacity) * sizeof(const char *));
        table->names = names;
        table->capacity = capacity;
    }
    int number = table->next_number++;
    entry->value.number = number;
    table->names[number] = entry->text;
    return number;
}

int sid_table_lookup(const sid_table *table, const char *text) {
    if (table == nullptr) return 0;
    strset_entry *entry = strset_find(table->set, text);
    return entry != nullptr ? static_cast<int>(entry->value.number) : 0;
}

const char *sid_table_name(const sid_table *table, int number) {
    // The bound is next_number, not capacity: slots beyond it are allocated but hold no name yet.
    if (table == nullptr || table->names == nullptr || number < 0 || number >= table->next_number)
        return nullptr;
    return table->names[number];
}

int sid_table_add_unique(int, const char *text, sid_table *table) {
    if (table == nullptr || text == nullptr) return -1;
    if (sid_table_lookup(table, text) != 0) return 0;
    return sid_table_intern(table, text) != 0 ? 1 : -1;
}
