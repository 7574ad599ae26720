// A fast matcher for the XML Schema patterns of the descriptors, for texts of
// ASCII characters: the pattern's structure (branches, groups, quantifiers)
// becomes an automaton whose states are built as texts need them; what each
// character class, escape or wildcard holds is asked of libxml2's own regular
// expressions, one character at a time, so that the verdicts are libxml2's.
// A pattern it cannot take apart, and any text it cannot follow, is left to
// libxml2 (pattern_match in text.h).
#pragma once

#include <libxml/xmlregexp.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace binding {

class pattern_dfa {
public:
    // nullptr when the pattern uses what the matcher leaves to libxml2, or
    // when libxml2 could not compile a part of it (then `*failed` is set
    // when given: no memory, another compilation may take it).
    static std::unique_ptr<pattern_dfa> compile(const char *pattern, bool *failed = nullptr);

    // 1 matched, 0 not matched, -1 not decided here (a character outside
    // ASCII, or the automaton grew too large).
    int match(const char *text);

    // The automaton, for tests that walk it: states are numbers, -1 is the
    // state no text leaves.
    int start();
    int step(int state, unsigned char c);
    bool accepting(int state) const;

    struct nfa_state {
        enum kind_t : uint8_t { split, set, accept } kind;
        int out1 = -1;
        int out2 = -1;         // second branch of a split
        uint16_t set_id = 0;   // into `sets`
    };

private:
    pattern_dfa() = default;
    int state_of(std::vector<int> closure);
    void close(std::vector<int> &states) const;

    std::vector<nfa_state> nfa_;
    int nfa_start_ = -1;
    // Per character set: which ASCII characters (1..127) it holds.
    std::vector<std::vector<bool>> sets_;
    // Characters that every set treats alike share a class.
    uint8_t class_of_[128] = {};
    int classes_ = 0;
    std::vector<uint8_t> class_members_;  // one character of each class

    std::map<std::vector<int>, int> states_;
    std::vector<std::vector<int>> closures_;
    std::vector<int16_t> table_;  // [state * 128 + character]: next state, -1 dead, -2 not built
    std::vector<bool> accepts_;
    int start_ = -2;
    bool too_large_ = false;
};

}  // namespace binding
