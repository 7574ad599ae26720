// Singly linked list, chained string hash set and map, and the
// string-to-number symbol table.
#pragma once

#include <cstdint>

struct slist_node {
    void *item;
    slist_node *next;
};

struct slist {
    int count;
    slist_node *head;
    slist_node *tail;
};

slist *slist_init(slist *list);
int slist_insert_after(slist *list, slist_node *node, void *item);
int slist_append(slist *list, void *item);
int slist_remove_after(slist *list, slist_node *node, void **item);
// Releases every item with free().
void slist_clear(slist *list);

struct strset_entry {
    char *text;
    union {
        void *ptr;
        intptr_t number;
        char *value;
    } value;
    strset_entry *next;
};

struct strset {
    uint32_t bucket_count;
    int32_t entry_count;
    strset_entry **buckets;
};

using strmap = strset;

// A malloc'd set of `buckets` buckets (512 when buckets <= 0), or nullptr.
strset *strset_new(int buckets);
strset_entry *strset_find(const strset *set, const char *text);
// The existing or new entry; nullptr when memory is exhausted.
strset_entry *strset_add(strset *set, const char *text);
// As strset_add with a copy of `value`; an existing value is kept.
strset_entry *strmap_add(strmap *set, const char *key, const char *value);
// Release the entries and buckets, not the set record (free() it).
void strset_free(strset *set);
void strmap_free(strmap *set);

struct sid_table {
    strset *set;
    int next_number;
    int capacity;
    const char **names;
};

// A malloc'd table, or nullptr. sid_table_free releases its contents, not
// the table record (free() it).
sid_table *sid_table_new(int buckets);
void sid_table_free(sid_table *table);
// The text's number (>= 1); 0 when memory is exhausted.
int sid_table_intern(sid_table *table, const char *text);
// The number, or 0 ("NO_SID") for a text never interned.
int sid_table_lookup(const sid_table *table, const char *text);
// The text of a number handed out (0 gives "NO_SID"); nullptr for others.
const char *sid_table_name(const sid_table *table, int number);
// 1 when the text was new (now interned), 0 when present, -1 when it cannot
// be interned.
int sid_table_add_unique(int session_id, const char *text, sid_table *table);
