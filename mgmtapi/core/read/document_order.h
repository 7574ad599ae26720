// The items of one kind in a list, in document order, with a position, an
// insert and an erase in O(log n) (a tree balanced by random merges of its
// subtrees' sizes), so that a list asked for its order once does not pay a
// search and shift of its whole run on every later link and unlink.
#pragma once

#include <libxml/tree.h>

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

class document_order {
public:
    static constexpr size_t npos = static_cast<size_t>(-1);

    // The whole run at once (a walk of the list), in O(n).
    void assign(const std::vector<xmlNodePtr> &items);
    size_t size() const { return where_.size(); }
    // The 0-based place of `item`, or npos.
    size_t rank(xmlNodePtr item) const;
    // `item` before the one now at `position` (at the end past the last).
    void insert(size_t position, xmlNodePtr item);
    void erase(xmlNodePtr item);
    xmlNodePtr at(size_t position) const;
    // The run as a vector, made when asked and kept until the next change.
    const std::vector<xmlNodePtr> &items() const;

private:
    struct node {
        xmlNodePtr item;
        int32_t left, right, parent;
        uint32_t size;
    };
    uint32_t size_of(int32_t t) const { return t < 0 ? 0 : nodes_[static_cast<size_t>(t)].size; }
    node &at_index(int32_t t) { return nodes_[static_cast<size_t>(t)]; }
    const node &at_index(int32_t t) const { return nodes_[static_cast<size_t>(t)]; }
    void pull(int32_t t);
    int32_t merge(int32_t a, int32_t b);
    void split(int32_t t, size_t count, int32_t &first, int32_t &rest);
    int32_t build(const std::vector<xmlNodePtr> &items, size_t from, size_t to);
    void collect(int32_t t, std::vector<xmlNodePtr> &out) const;
    uint64_t random();

    std::vector<node> nodes_;
    std::vector<int32_t> free_;
    int32_t root_ = -1;
    std::unordered_map<xmlNodePtr, int32_t> where_;
    uint64_t seed_ = 0x9e3779b97f4a7c15ull;
    mutable std::vector<xmlNodePtr> flat_;
    mutable bool flat_valid_ = false;
};
