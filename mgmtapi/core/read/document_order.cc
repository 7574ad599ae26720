/*
 * Keeps a sequence of nodes in a binary tree ordered by place alone: an item's position is the
 * number of entries to its left, so no keys are compared. Tree links are indexes into one vector,
 * with -1 for none, and a map leads from each item to its entry. Edits split and merge subtrees,
 * which keeps sizes and parent links right for the climb from an item to its rank. A flat copy of
 * the order is dropped by an edit and rebuilt on demand.
 */
#include "mgmtapi/core/read/document_order.h"

uint64_t document_order::random() {
    // A xorshift step: a nonzero seed never becomes zero, whereas zero would repeat forever.
    seed_ ^= seed_ << 13;
    seed_ ^= seed_ >> 7;
    seed_ ^= seed_ << 17;
    return seed_;
}

// The children's sizes must already be right. The parent of `t` itself is left alone, so whoever
// makes `t` a root must set it to -1.
void document_order::pull(int32_t t) {
    node &n = at_index(t);
    n.size = 1 + size_of(n.left) + size_of(n.right);
    if (n.left >= 0) at_index(n.left).parent = t;
    if (n.right >= 0) at_index(n.right).parent = t;
}

// The root of a subtree is the left one's with the odds of its share of the
// sizes, which keeps the expected depth logarithmic whatever the order of
// inserts.
int32_t document_order::merge(int32_t a, int32_t b) {
    if (a < 0) return b;
    if (b < 0) return a;
    uint64_t total = size_of(a) + size_of(b);
    // Both sides are non-empty here, so `total` is not zero. With sizes 3 and 1, `a` becomes the
    // root in about three draws of four.
    if (random() % total < size_of(a)) {
        at_index(a).right = merge(at_index(a).right, b);
        pull(a);
        return a;
    }
    at_index(b).left = merge(a, at_index(b).left);
    pull(b);
    return b;
}

// The first `count` items go to `first`, the others to `rest`; the parents of the two new roots
// stay stale until a merge or the caller sets them.
void document_order::split(int32_t t, size_t count, int32_t &first, int32_t &rest) {
    if (t < 0) {
        first = rest = -1;
        return;
    }
    size_t left = size_of(at_index(t).left);
    if (count <= left) {
        int32_t inner = -1;
        split(at_index(t).left, count, first, inner);
        at_index(t).left = inner;
        pull(t);
        rest = t;
    } else {
        int32_t inner = -1;
        // The left subtree and `t` are already taken: with count 4 and left 2, one more item comes
        // from the right.
        split(at_index(t).right, count - left - 1, inner, rest);
        at_index(t).right = inner;
        pull(t);
        first = t;
    }
}

int32_t document_order::build(const std::vector<xmlNodePtr> &items, size_t from, size_t to) {
    if (from >= to) return -1;
    size_t mid = from + (to - from) / 2;
    // Held as an index, since the recursive calls append to the vector.
    int32_t t = static_cast<int32_t>(nodes_.size());
    nodes_.push_back({items[mid], -1, -1, -1, 1});
    where_[items[mid]] = t;
    int32_t left = build(items, from, mid);
    int32_t right = build(items, mid + 1, to);
    at_index(t).left = left;
    at_index(t).right = right;
    pull(t);
    return t;
}

void document_order::assign(const std::vector<xmlNodePtr> &items) {
    nodes_.clear();
    free_.clear();
    // The same items in another order (after a sort) keep their entries.
    bool same = where_.size() == items.size();
    for (size_t i = 0; same && i < items.size(); ++i) same = where_.count(items[i]) != 0;
    if (!same) where_.clear();
    nodes_.reserve(items.size());
    where_.reserve(items.size());
    root_ = build(items, 0, items.size());
    if (root_ >= 0) at_index(root_).parent = -1;
    flat_ = items;
    flat_valid_ = true;
}

size_t document_order::rank(xmlNodePtr item) const {
    auto found = where_.find(item);
    if (found == where_.end()) return npos;
    int32_t t = found->second;
    size_t position = size_of(at_index(t).left);
    // Climbing from a right child passes the parent and its whole left subtree; from a left child
    // it passes nothing that comes earlier.
    for (int32_t up = at_index(t).parent; up >= 0; t = up, up = at_index(up).parent)
        if (at_index(up).right == t) position += size_of(at_index(up).left) + 1;
    return position;
}

void document_order::insert(size_t position, xmlNodePtr item) {
    if (where_.count(item) != 0) return;
    int32_t t;
    if (!free_.empty()) {
        t = free_.back();
        free_.pop_back();
        at_index(t) = {item, -1, -1, -1, 1};
    } else {
        t = static_cast<int32_t>(nodes_.size());
        nodes_.push_back({item, -1, -1, -1, 1});
    }
    where_[item] = t;
    int32_t first = -1, rest = -1;
    // A position past the end leaves `rest` empty, so the item is appended.
    split(root_, position, first, rest);
    root_ = merge(merge(first, t), rest);
    at_index(root_).parent = -1;
    flat_valid_ = false;
}

void document_order::erase(xmlNodePtr item) {
    auto found = where_.find(item);
    if (found == where_.end()) return;
    int32_t t = found->second;
    where_.erase(found);
    node &gone = at_index(t);
    int32_t parent = gone.parent;
    int32_t joined = merge(gone.left, gone.right);
    if (parent < 0) {
        root_ = joined;
        if (joined >= 0) at_index(joined).parent = -1;
    } else {
        node &above = at_index(parent);
        (above.left == t ? above.left : above.right) = joined;
        if (joined >= 0) at_index(joined).parent = parent;
        // The merge corrected sizes only below the gap; each ancestor still counts the erased
        // item.
        for (int32_t up = parent; up >= 0; up = at_index(up).parent) --at_index(up).size;
    }
    free_.push_back(t);
    flat_valid_ = false;
}

xmlNodePtr document_order::at(size_t position) const {
    int32_t t = root_;
    while (t >= 0) {
        size_t left = size_of(at_index(t).left);
        if (position < left) {
            t = at_index(t).left;
        } else if (position == left) {
            return at_index(t).item;
        } else {
            // Position 5 with 3 items on the left becomes position 1 in the right subtree.
            position -= left + 1;
            t = at_index(t).right;
        }
    }
    return nullptr;
}

void document_order::collect(int32_t t, std::vector<xmlNodePtr> &out) const {
    // In order without recursion: down the left spine, then the right child.
    std::vector<int32_t> path;
    while (t >= 0 || !path.empty()) {
        while (t >= 0) {
            path.push_back(t);
            t = at_index(t).left;
        }
        t = path.back();
        path.pop_back();
        out.push_back(at_index(t).item);
        t = at_index(t).right;
    }
}

// The reference is to the kept vector, whose contents a later rebuild or assign replaces.
const std::vector<xmlNodePtr> &document_order::items() const {
    if (!flat_valid_) {
        flat_.clear();
        flat_.reserve(size());
        collect(root_, flat_);
        flat_valid_ = true;
    }
    return flat_;
}
