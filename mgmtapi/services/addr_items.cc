// Address items: resolution, single-item checks, display texts, the overlap
// rule of a pair, the list tests and the message functions.
#include "mgmtapi/services/addr_items.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "mgmtapi/kit/handler_kit.h"

namespace {

// The greatest position of the slash that split_cidr accepts, and so the greatest length of the
// address part.
const size_t kCidrAddressMax = 215;

// Both spellings of a network count: the one with a separate prefix and the one written as a
// single text.
bool is_v4(int kind) {
    return kind == ADDR_HOST || kind == ADDR_RANGE || kind == ADDR_NETWORK || kind == ADDR_NETWORK_TEXT;
}
bool is_v6(int kind) { return kind == ADDR_HOST6 || kind == ADDR_RANGE6 || kind == ADDR_NETWORK6; }
bool is_range(int kind) { return kind == ADDR_RANGE || kind == ADDR_RANGE6; }

// The lenient dotted conversion in host order; all ones for what it rejects.
uint32_t lenient_v4(const std::string &text) { return ntohl(inet_addr(text.c_str())); }

// The mask of a prefix length in host order; all ones outside 0..32, as for
// a mask text that does not exist.
uint32_t mask_of(int prefix) {
    // With all ones, a network of prefix 40 shrinks to its single address instead of causing an
    // invalid shift.
    if (prefix < 0 || prefix > 32) return 0xFFFFFFFFu;
    return prefix == 0 ? 0u : 0xFFFFFFFFu << (32 - prefix);
}

// "address/number" with the number read in base 0 (0x18 is 24).
bool split_cidr(const std::string &text, std::string *address, int *prefix) {
    // On false the outputs are not to be used: the address may already be written when the number
    // is refused.
    size_t slash = text.find('/');
    if (slash == std::string::npos || slash > kCidrAddressMax) return false;
    *address = text.substr(0, slash);
    errno = 0;
    long number = std::strtol(text.c_str() + slash + 1, nullptr, 0);
    // These limits only keep the conversion to int exact. Whether the prefix lies within 0 to 32
    // is decided later by mask_of and is_network_address.
    if (errno != 0 || number < -1000 || number > 1000) return false;
    *prefix = static_cast<int>(number);
    return true;
}

void resolve_network(addr_item *item, const std::string &address) {
    uint32_t a = lenient_v4(address), m = mask_of(item->prefix);
    item->v4_start = a & m;
    item->v4_end = a | ~m;
    // An end of 0 marks a single address, as for ADDR_HOST. Left equal to its start, a /32 would
    // be classed as irregular by shape_of and collide with every IPv4 item.
    if (item->v4_end == item->v4_start) item->v4_end = 0;
}

// The address is the network address of its prefix; /31 and /32 included.
bool is_network_address(const std::string &address, int prefix) {
    in_addr raw{};
    // inet_pton wants all four groups, so a short form such as "10.1", which the lenient
    // conversion accepts, is refused here.
    if (prefix < 0 || prefix > 32 || inet_pton(AF_INET, address.c_str(), &raw) != 1) return false;
    return (ntohl(raw.s_addr) & ~mask_of(prefix)) == 0;
}

// The bytes are in network order, so comparing them from the left gives the numeric order. The
// prefix stored in the record plays no part.
int bytes_compare(const ipaddr &a, const ipaddr &b) {
    int c = std::memcmp(a.addr, b.addr, sizeof a.addr);
    return c > 0 ? 1 : (c < 0 ? -1 : 0);
}

int range_refused(int session, const addr_item &item) {
    kit::error(session, kit::ERR_VALUE, "The start '%s' must be lower than the end '%s'", item.text.c_str(),
               item.end_text.c_str());
    kit::catalogue(session, 104, {item.text, item.end_text});
    return -1;
}

int network_refused(int session, const std::string &network) {
    kit::error(session, kit::ERR_VALUE, "IP address %s is not a valid IPv4 network address.", network.c_str());
    kit::catalogue(session, 90, {network});
    return -1;
}

// ---- The overlap rule as closed intervals --------------------------------------
//
// Within a family every item is an interval [lo, hi] (a host is [a, a]); two
// regular intervals collide exactly when they intersect, so the list tests
// sort by the start and sweep. What the rule says of the others is kept
// apart: an IPv4 item whose end is not above its start collides with every
// IPv4 item, an IPv6 range running downwards is compared one by one, and
// domains collide by equal text.

enum family_class { CLASS_NONE, CLASS_V4, CLASS_V6, CLASS_DOMAIN };

using key = std::pair<uint64_t, uint64_t>;

// Packs the 16 bytes into two big-endian halves. Pairs compare the first half and then the second,
// so keys order exactly as bytes_compare does; ::1 becomes {0, 1}.
key key_of(const ipaddr &record) {
    uint64_t hi = 0, lo = 0;
    for (int i = 0; i < 8; ++i) hi = (hi << 8) | record.addr[i];
    for (int i = 8; i < 16; ++i) lo = (lo << 8) | record.addr[i];
    return {hi, lo};
}

// What the list tests need to know of one item. CLASS_NONE means it collides with nothing; lo and
// hi have a meaning for the two address classes only.
struct shape {
    family_class cls = CLASS_NONE;
    bool regular = true;
    key lo{}, hi{};
};

// Reads the resolved bounds, so the item must have been resolved first. An alias, an unknown kind
// or a domain with empty text stays CLASS_NONE.
shape shape_of(const addr_item &item) {
    shape s;
    if (is_v4(item.kind)) {
        s.cls = CLASS_V4;
        s.regular = item.v4_end == 0 || item.v4_end > item.v4_start;
        s.lo = {0, item.v4_start};
        s.hi = {0, item.v4_end == 0 ? item.v4_start : item.v4_end};
    } else if (is_v6(item.kind)) {
        s.cls = CLASS_V6;
        s.lo = key_of(item.start);
        // Resolving a host leaves its end zeroed, so the start has to serve as both bounds.
        s.hi = item.kind == ADDR_HOST6 ? s.lo : key_of(item.end);
        // Equal ends are regular here, unlike in IPv4; only a range running downwards is not.
        s.regular = !(s.hi < s.lo);
    } else if (item.kind == ADDR_DOMAIN && !item.text.empty()) {
        s.cls = CLASS_DOMAIN;
    }
    return s;
}

// The index is the item's position in its list, kept because sorting the spans loses it.
struct span {
    key lo, hi;
    size_t index;
};

// Regular intervals of one family sorted by start, with the running maximum
// of their ends: "does any of them meet [lo, hi]" in O(log n).
class interval_index {
public:
    explicit interval_index(std::vector<span> spans) : spans_(std::move(spans)) {
        // The spans must be sorted before the maxima are built, since max_hi_[k] covers the sorted
        // spans 0 to k. For [1,9], [2,3], [5,6] the maxima are 9, 9, 9.
        std::sort(spans_.begin(), spans_.end(), [](const span &a, const span &b) { return a.lo < b.lo; });
        max_hi_.reserve(spans_.size());
        for (const span &s : spans_) max_hi_.push_back(max_hi_.empty() ? s.hi : std::max(max_hi_.back(), s.hi));
    }
    // Counts the spans that start at or below hi; one of them meets the query exactly when their
    // greatest end reaches lo. With [1,9], [2,3], [5,6], the query [7,8] counts three, and 9 is
    // not below 7, so it meets. The query [10,12] does not. An empty index meets nothing. The
    // query must have lo not above hi.
    bool meets(const key &lo, const key &hi) const {
        auto after = std::upper_bound(spans_.begin(), spans_.end(), hi,
                                      [](const key &k, const span &s) { return k < s.lo; });
        size_t count = static_cast<size_t>(after - spans_.begin());
        return count > 0 && !(max_hi_[count - 1] < lo);
    }
    // Marks every interval that meets another one of the index.
    void mark_meeting(std::vector<char> &marks) const {
        for (size_t k = 0; k < spans_.size(); ++k) {
            // The running maximum is needed, not just the neighbour: in [1,9], [2,3], [5,6] the
            // last span misses [2,3] but lies inside [1,9].
            bool before = k > 0 && !(max_hi_[k - 1] < spans_[k].lo);
            // Looking at the next span is enough, because later ones start no earlier: if the next
            // is out of reach, so are they.
            bool after = k + 1 < spans_.size() && !(spans_[k].hi < spans_[k + 1].lo);
            if (before || after) marks[spans_[k].index] = 1;
        }
    }

private:
    std::vector<span> spans_;
    // Runs parallel to the sorted spans_; a change to one without the other would break both
    // queries.
    std::vector<key> max_hi_;
};

// One list split by family and regularity. The shapes stand in list order, the index vectors hold
// list positions, and the _all vectors include regular and irregular items alike.
struct list_shapes {
    std::vector<shape> shapes;
    std::vector<size_t> v4_irregular, v6_irregular, v4_all, v6_all;
    std::vector<span> v4_regular, v6_regular;
};

list_shapes shapes_of(const addr_item_list &list) {
    list_shapes out;
    out.shapes.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        shape s = shape_of(list[i]);
        out.shapes.push_back(s);
        if (s.cls == CLASS_V4) {
            out.v4_all.push_back(i);
            if (s.regular)
                out.v4_regular.push_back({s.lo, s.hi, i});
            else
                out.v4_irregular.push_back(i);
        } else if (s.cls == CLASS_V6) {
            out.v6_all.push_back(i);
            if (s.regular)
                out.v6_regular.push_back({s.lo, s.hi, i});
            else
                out.v6_irregular.push_back(i);
        }
    }
    return out;
}

// The null report keeps this test silent, so probing many pairs leaves no messages; the session
// number would be passed to the report alone.
bool overlaps(const addr_item &a, const addr_item &b) { return addr_item_overlap(-1, &a, &b, nullptr) != 0; }

// Returns the size of the marks when none is set, which the callers compare with the list size.
size_t first_marked(const std::vector<char> &marks) {
    auto it = std::find(marks.begin(), marks.end(), 1);
    return static_cast<size_t>(it - marks.begin());
}

}  // namespace

// ---- Single items ----------------------------------------------------------------

int addr_item_resolve(int session, addr_item *item) {
    (void)session;
    // Fills the numeric bounds from the texts. It does not judge them: reversed ranges and
    // networks with host bits set succeed here and are left to addr_item_check.
    if (item == nullptr) return -1;
    switch (item->kind) {
    case ADDR_HOST:
        item->v4_start = lenient_v4(item->text);
        // An end of 0 is the sign for a single address that shape_of relies on.
        item->v4_end = 0;
        return 0;
    case ADDR_RANGE:
        item->v4_start = lenient_v4(item->text);
        item->v4_end = lenient_v4(item->end_text);
        return 0;
    case ADDR_NETWORK:
        resolve_network(item, item->text);
        return 0;
    case ADDR_NETWORK_TEXT: {
        std::string address;
        // The prefix is stored in the item while the text stays whole, so display and checks still
        // see the original spelling.
        if (!split_cidr(item->text, &address, &item->prefix)) return -1;
        resolve_network(item, address);
        return 0;
    }
    case ADDR_HOST6:
    case ADDR_RANGE6:
    case ADDR_NETWORK6:
        break;
    // Domains, aliases and unknown items have no bounds and succeed as they are.
    default:
        return 0;
    }
    // Cleared first so that bounds from an earlier resolve do not survive, in particular the end
    // of a host, which is not written below.
    item->start = ipaddr{};
    item->end = ipaddr{};
    if (item->kind == ADDR_HOST6) return ipaddr_parse(item->text.c_str(), &item->start) == 0 ? 0 : -1;
    if (item->kind == ADDR_RANGE6)
        return ipaddr_parse(item->text.c_str(), &item->start) == 0 &&
                       ipaddr_parse(item->end_text.c_str(), &item->end) == 0
                   ? 0
                   : -1;
    if (ipnet_parse(item->text.c_str(), &item->start) != 0 || item->start.prefix > 128) return -1;
    // The order matters: the prefix is applied to the start, the result is copied, and only the
    // copy gets its host bits set, so both bounds come from the same network.
    ipaddr_apply_prefix(&item->start);
    item->end = item->start;
    ipaddr_set_host_bits(&item->end);
    return 0;
}

int addr_item_resolve_append(int session, addr_item item, addr_item_list *list) {
    // The item is resolved before it is appended, so a failure leaves the list unchanged.
    if (list == nullptr || addr_item_resolve(session, &item) != 0) return -1;
    list->push_back(std::move(item));
    return 0;
}

// Ranges are judged by their resolved bounds, so the item must be resolved first; IPv4 networks
// are judged again from their text, because resolving has already masked the host bits away.
int addr_item_check(int session, const addr_item *item) {
    if (item == nullptr) return -1;
    switch (item->kind) {
    case ADDR_RANGE:
        return item->v4_start < item->v4_end ? 0 : range_refused(session, *item);
    case ADDR_RANGE6:
        return bytes_compare(item->start, item->end) < 0 ? 0 : range_refused(session, *item);
    case ADDR_NETWORK:
        if (item->prefix == 32 || is_network_address(item->text, item->prefix)) return 0;
        return network_refused(session, item->text + "/" + std::to_string(item->prefix));
    case ADDR_NETWORK_TEXT: {
        std::string address;
        int prefix = 0;
        // This failure returns -1 without a message, unlike the refusals.
        if (!split_cidr(item->text, &address, &prefix)) return -1;
        if (prefix == 32 || is_network_address(address, prefix)) return 0;
        return network_refused(session, item->text);
    }
    default:
        return 0;
    }
}

// Stops at the first item refused, so a call leaves at most one message.
int addr_items_check(int session, const addr_item_list *list) {
    if (list == nullptr) return -1;
    for (const addr_item &item : *list)
        if (int answer = addr_item_check(session, &item); answer != 0) return answer;
    return 0;
}

// A null item or an unknown kind gives an empty text.
std::string addr_item_text(const addr_item *item) {
    if (item == nullptr) return std::string();
    switch (item->kind) {
    case ADDR_RANGE:
    case ADDR_RANGE6:
        return item->text + "-" + item->end_text;
    // Here the prefix is stored apart and must be added; the other network kinds already have it
    // in their text.
    case ADDR_NETWORK:
        return item->text + "/" + std::to_string(item->prefix);
    case ADDR_HOST:
    case ADDR_HOST6:
    case ADDR_NETWORK6:
    case ADDR_DOMAIN:
    case ADDR_NETWORK_TEXT:
    case ADDR_ALIAS:
        return item->text;
    default:
        return std::string();
    }
}

int addr_item_text(char *buffer, size_t size, const addr_item *item) {
    if (buffer == nullptr || size == 0) return -1;
    std::string text = addr_item_text(item);
    // The terminator needs a place too: nine characters fit a buffer of ten, not of nine. A text
    // that does not fit is not shortened; the buffer becomes an empty string.
    if (text.size() >= size) {
        buffer[0] = '\0';
        return -1;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<int>(text.size());
}

// Bit n of the mask selects kind n, so (1u << ADDR_HOST) | (1u << ADDR_HOST6) counts the hosts of
// both families. Kinds outside 0 to 31 are excluded first, because such a shift would be
// undefined.
int addr_items_count_kinds(const addr_item_list *list, unsigned mask) {
    if (list == nullptr) return 0;
    int count = 0;
    for (const addr_item &item : *list)
        if (item.kind >= 0 && item.kind < 32 && (mask >> item.kind) & 1u) ++count;
    return count;
}

// ---- Overlap and duplicates ----------------------------------------------------

int addr_item_overlap(int session, const addr_item *item1, const addr_item *item2, addr_report_fn report) {
    // A missing item gives the same -1 as a collision, but the report is not called.
    if (item1 == nullptr || item2 == nullptr) return -1;
    int k1 = item1->kind, k2 = item2->kind;
    // Stays false for pairs from different families and for aliases and unknown items, which match
    // no branch below.
    bool collide = false;
    if (is_v4(k1) && is_v4(k2)) {
        collide = ipv4_interval_overlap(item1->v4_start, item1->v4_end, item2->v4_start, item2->v4_end) != 0;
    } else if (k1 == ADDR_HOST6) {
        if (k2 == ADDR_HOST6)
            collide = bytes_compare(item1->start, item2->start) == 0;
        else if (k2 == ADDR_RANGE6 || k2 == ADDR_NETWORK6)
            collide = bytes_compare(item2->start, item1->start) <= 0 && bytes_compare(item1->start, item2->end) <= 0;
    } else if (k1 == ADDR_RANGE6 || k1 == ADDR_NETWORK6) {
        // The bounds are inclusive: ranges that share just one end address, such as ::1-::5 and
        // ::5-::9, collide.
        if (k2 == ADDR_HOST6)
            collide = bytes_compare(item1->start, item2->start) <= 0 && bytes_compare(item2->start, item1->end) <= 0;
        else if (k2 == ADDR_RANGE6 || k2 == ADDR_NETWORK6)
            collide = bytes_compare(item1->start, item2->end) <= 0 && bytes_compare(item1->end, item2->start) >= 0;
    } else if (k1 == ADDR_DOMAIN && k2 == ADDR_DOMAIN) {
        // The comparison is by exact text, and two empty domains do not collide.
        collide = !item1->text.empty() && item1->text == item2->text;
    }
    if (!collide) return 0;
    if (report != nullptr) report(session, item1, item2);
    return -1;
}

// First marks every item that meets another, using sorted intervals instead of comparing all
// pairs, then walks once from the first marked item to find its partner. The report is therefore
// called for one pair at most, the same one a plain double loop would meet first.
int addr_list_self_overlap(int session, const addr_item_list *list, addr_report_fn report) {
    if (list == nullptr) return -1;
    const addr_item_list &items = *list;
    list_shapes s = shapes_of(items);
    std::vector<char> marks(items.size(), 0);

    // An IPv4 item whose end is not above its start meets every other IPv4 item.
    if (!s.v4_irregular.empty() && s.v4_all.size() >= 2)
        for (size_t i : s.v4_all) marks[i] = 1;
    // Regular intervals are handled by the sweep in each family; the remaining cases add their
    // marks to the same vector.
    interval_index(s.v4_regular).mark_meeting(marks);
    interval_index(s.v6_regular).mark_meeting(marks);
    // Irregular IPv6 ranges do not fit the sorted index, so they are compared with each IPv6 item,
    // including other irregular ones. The cost grows with their number.
    for (size_t i : s.v6_irregular)
        for (size_t j : s.v6_all)
            if (i != j && overlaps(items[i], items[j])) marks[i] = marks[j] = 1;
    // The keys are views of the texts in the list, which must not change while the map is in use.
    std::unordered_map<std::string_view, size_t> domains;
    for (size_t i = 0; i < items.size(); ++i) {
        if (s.shapes[i].cls != CLASS_DOMAIN) continue;
        // When the text is already present, emplace returns the earlier entry, so both the first
        // holder and this item are marked.
        auto [seen, fresh] = domains.emplace(items[i].text, i);
        if (!fresh) marks[seen->second] = marks[i] = 1;
    }

    // The first item that meets any other meets only later ones: the pair a
    // walk over (i, j), i before j, would find first.
    size_t i = first_marked(marks);
    if (i == items.size()) return 0;
    // The rule is run again on real pairs here, this time with the report, to find the partner and
    // give the message.
    for (size_t j = i + 1; j < items.size(); ++j)
        if (addr_item_overlap(session, &items[i], &items[j], report) != 0) return -1;
    return 0;
}

int addr_lists_overlap(int session, const addr_item_list *list1, const addr_item_list *list2,
                       addr_report_fn report) {
    if (list1 == nullptr || list2 == nullptr) return -1;
    const addr_item_list &a = *list1, &b = *list2;
    // Only items of the first list are marked; the second supplies the indexes and sets they are
    // looked up in.
    list_shapes sa = shapes_of(a), sb = shapes_of(b);
    std::vector<char> marks(a.size(), 0);

    interval_index b_v4(sb.v4_regular), b_v6(sb.v6_regular);
    for (size_t i = 0; i < a.size(); ++i) {
        const shape &x = sa.shapes[i];
        // Three ways to collide: the item is irregular and the other list has any IPv4 item, the
        // other list holds an irregular one, or a regular interval there meets this one.
        if (x.cls == CLASS_V4)
            marks[i] = !sb.v4_all.empty() && (!x.regular || !sb.v4_irregular.empty() || b_v4.meets(x.lo, x.hi));
        else if (x.cls == CLASS_V6 && x.regular)
            marks[i] = b_v6.meets(x.lo, x.hi);
    }
    // These two loops cover the IPv6 pairs in which either side runs downwards; a pair irregular
    // on both sides is tested twice, which does no harm to the marks.
    for (size_t i : sa.v6_irregular)
        for (size_t j : sb.v6_all)
            if (overlaps(a[i], b[j])) marks[i] = 1;
    for (size_t j : sb.v6_irregular)
        for (size_t i : sa.v6_all)
            if (overlaps(a[i], b[j])) marks[i] = 1;
    std::unordered_set<std::string_view> b_domains;
    for (size_t j = 0; j < b.size(); ++j)
        if (sb.shapes[j].cls == CLASS_DOMAIN) b_domains.insert(b[j].text);
    for (size_t i = 0; i < a.size(); ++i)
        if (sa.shapes[i].cls == CLASS_DOMAIN && b_domains.count(a[i].text) != 0) marks[i] = 1;

    size_t i = first_marked(marks);
    if (i == a.size()) return 0;
    // Starts at 0, unlike the test within one list, because positions in the two lists are
    // unrelated. The pair reported is the first item of list1 that collides with its first partner
    // in list2.
    for (size_t j = 0; j < b.size(); ++j)
        if (addr_item_overlap(session, &a[i], &b[j], report) != 0) return -1;
    return 0;
}

int addr_list_domain_duplicates(int session, const addr_item_list *list, addr_report_fn report) {
    if (list == nullptr) return -1;
    std::unordered_set<std::string_view> seen;
    for (const addr_item &item : *list) {
        if (item.kind != ADDR_DOMAIN || item.text.empty()) continue;
        if (!seen.insert(item.text).second) {
            // The same item is passed twice: the texts are equal, so either occurrence words the
            // message, but the label is that of the later one.
            if (report != nullptr) report(session, &item, &item);
            return -1;
        }
    }
    return 0;
}

int addr_list_fqdn_duplicates(int session, const addr_item_list *list, addr_report_fn report) {
    return addr_list_domain_duplicates(session, list, report);
}

// ---- Message functions ------------------------------------------------------------

void addr_items_overlap_report(int session, const addr_item *item1, const addr_item *item2) {
    if (item1 == nullptr || item2 == nullptr) return;
    const addr_item &a = *item1, &b = *item2;
    // Pairs of ranges must be tested first, because the single-range branches below would
    // otherwise take them. The branches use different catalogue entries as their arguments differ
    // in number and order.
    if (is_range(a.kind) && is_range(b.kind)) {
        kit::error(session, kit::ERR_VALUE, "Range(%s-%s) overlaps with range(%s-%s).", a.text.c_str(),
                   a.end_text.c_str(), b.text.c_str(), b.end_text.c_str());
        kit::catalogue(session, 194, {a.text, a.end_text, b.text, b.end_text});
    } else if (is_range(a.kind)) {
        std::string other = addr_item_text(&b);
        kit::error(session, kit::ERR_VALUE, "Range(%s-%s) overlaps with %s.", a.text.c_str(), a.end_text.c_str(),
                   other.c_str());
        kit::catalogue(session, 193, {a.text, a.end_text, other});
    } else if (is_range(b.kind)) {
        std::string first = addr_item_text(&a);
        kit::error(session, kit::ERR_VALUE, "%s overlaps with range(%s-%s).", first.c_str(), b.text.c_str(),
                   b.end_text.c_str());
        kit::catalogue(session, 192, {first, b.text, b.end_text});
    } else if (a.kind == b.kind && (a.kind == ADDR_HOST || a.kind == ADDR_HOST6 || a.kind == ADDR_DOMAIN)) {
        // Two hosts of one family, or two domains, can collide only by being equal, so one text is
        // enough.
        std::string first = addr_item_text(&a);
        kit::error(session, kit::ERR_VALUE, "Duplicate %s exists.", first.c_str());
        kit::catalogue(session, 71, {first});
    } else {
        std::string first = addr_item_text(&a), second = addr_item_text(&b);
        kit::error(session, kit::ERR_VALUE, "%s overlaps with %s.", first.c_str(), second.c_str());
        kit::catalogue(session, 191, {first, second});
    }
}

// Names both items with their labels, so it suits lists built from several sources; items without
// a label leave gaps in the sentence.
void addr_item_overlap_report(int session, const addr_item *item1, const addr_item *item2) {
    if (item1 == nullptr || item2 == nullptr) return;
    std::string first = addr_item_text(item1), second = addr_item_text(item2);
    kit::error(session, kit::ERR_VALUE, "The %s %s overlaps with the %s %s.", first.c_str(), item1->label.c_str(),
               second.c_str(), item2->label.c_str());
    kit::catalogue(session, 151, {first, item1->label, second, item2->label});
}

void addr_item_duplicate_report(int session, const addr_item *item) {
    if (item == nullptr) return;
    kit::error(session, kit::ERR_VALUE, "Duplicate %s %s exists.", item->label.c_str(), item->text.c_str());
    // This entry takes a single argument, so label and text are joined into one.
    kit::catalogue(session, 71, {item->label + " " + item->text});
}

// Chooses the wording only: it does not test for a collision and expects a pair already found to
// collide.
void addr_item_overlap_or_duplicate_report(int session, const addr_item *item1, const addr_item *item2) {
    if (item1 == nullptr || item2 == nullptr) return;
    bool same_source = !item1->label.empty() && item1->label == item2->label && item1->kind == item2->kind;
    if (same_source && (item1->kind == ADDR_HOST || item1->kind == ADDR_HOST6 || item1->kind == ADDR_DOMAIN))
        addr_item_duplicate_report(session, item1);
    else
        addr_item_overlap_report(session, item1, item2);
}

void addr_item_list_clear(addr_item_list *list) {
    if (list != nullptr) list->clear();
}
