// What the interface checks compare across a list of interfaces, kept per
// interface so that a check looks up what concerns the interface it judges
// instead of walking the list: the IPv4 addresses (by text and by network),
// the external dual-stack interfaces with their device names, and the names
// secondary PPPoE interfaces are associated with. The stored list's summary
// follows the kept records (stored_interfaces.h); a list given whole has one
// of its own.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "mgmtapi/validators/network/interface_list_checks.h"

namespace validators {

// An IPv4 address of an interface that a new address is compared with.
struct address_entry {
    const char *text;
    int prefix;
    int primary;          // 1 a primary address or gateway, 0 a secondary address
    bool shares_network;  // an external physical port's: may share a network with another
    const char *owner;    // the interface's name
    const char *device;   // a physical or wireless item's device: not compared with an item of the same device
    const Interface_Type *interface;
    unsigned rank;  // its place among the interface's addresses
};

// A DHCP local-server pool of an interface that a new pool is compared with.
struct pool_entry {
    uint32_t start, end;  // host order
    int tag, port;        // the item's kind and physical port
    const char *owner;    // the interface's name
    const Interface_Type *interface;
    unsigned rank;  // its place among the interface's pools
};

// The addresses of an interface's first item in the order they are
// compared: its primary address, its gateway, then its secondary addresses.
void interface_addresses(const Interface_Type *interface, bool primaries, bool secondaries,
                         std::vector<address_entry> &out);

// What an interface is not compared with: itself (by its new name and, on
// an update, by the name it is stored under) and an item of its own device.
struct own_interface {
    const char *name = nullptr;
    std::optional<std::string> replaced;
    const char *device = nullptr;

    bool is(const Interface_Type *stored) const;
    bool excludes(const address_entry &entry) const;
};

class interface_summary {
public:
    interface_summary() = default;
    // The summary of a list given whole.
    explicit interface_summary(const interface_records &list);
    interface_summary(const interface_summary &) = delete;
    interface_summary &operator=(const interface_summary &) = delete;

    // The interface's part, read from the record (which must outlive it).
    void add(const Interface_Type *interface);
    void remove(const Interface_Type *interface);
    void clear();

    // The address of `list` (the summarised interfaces in their order) that
    // a new address conflicts with first, `own` left out: the same text, or
    // the same network at the same prefix length (with
    // `shared_network`, external physical ports' networks are not compared).
    // nullptr for none.
    const address_entry *first_conflict(const interface_records &list, const own_interface &own, const char *address,
                                        int prefix, bool shared_network) const;
    // The pool of `list` (the summarised interfaces in their order) first
    // sharing an address with start-end, the incoming item's own stored
    // pools left out (those of its port when both are physical ports, else
    // those of the interface named `name`); nullptr for none.
    const pool_entry *first_pool_overlap(const interface_records &list, int tag, int port, const char *name,
                                         uint32_t start, uint32_t end) const;
    // How many external dual-stack interfaces have a first device name other
    // than `device`, counted up to `enough`.
    int dual_stack_others(const char *device, int enough) const;
    // Whether a secondary PPPoE interface is associated with `name`.
    bool associated_with(const char *name) const;

    // The summary of `list` as text, for comparing with another summary of
    // the same list.
    std::string describe(const interface_records &list) const;

private:
    struct part {
        std::vector<address_entry> addresses;
        std::vector<pool_entry> pools;
        bool dual_stack = false;
        const char *device = nullptr;  // the first item's device name
        std::vector<std::string> associated;
    };
    std::unordered_map<const Interface_Type *, part> parts_;
    std::unordered_map<std::string, std::vector<const address_entry *>> texts_;
    // Each network by its start and prefix length, and by its start alone.
    std::unordered_map<uint64_t, std::vector<const address_entry *>> networks_;
    std::unordered_map<const Interface_Type *, const char *> dual_stack_;
    std::unordered_map<std::string, size_t> associated_;
    // The pools by start, and their spans (end - start): a pool overlapping
    // start-end starts no further below start than the widest span.
    std::multimap<uint32_t, const pool_entry *> pool_starts_;
    std::multiset<uint32_t> pool_spans_;
};

}  // namespace validators
