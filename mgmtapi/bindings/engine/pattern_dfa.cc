/*
 * Matches ASCII text against a regular expression with a table-driven automaton whose states are
 * built on demand. compile has the parser turn the pattern into a tree, asking libxml2 which
 * characters each class or escape holds, and the builder lays that tree out as a nondeterministic
 * automaton. match then walks the table one byte at a time and calls step for a transition not yet
 * worked out, so matching changes the object. Patterns outside the supported subset give no
 * automaton, and texts that cannot be decided here answer -1.
 */
#include "mgmtapi/bindings/engine/pattern_dfa.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace binding {

namespace {

constexpr int kUnbounded = -1;
constexpr size_t kMaxNfaStates = 20000;
// State numbers are stored in the table as int16_t, which this limit keeps in range. At 256
// entries a row, a full table takes 2 MiB.
constexpr size_t kMaxDfaStates = 4096;
constexpr int kDead = -1;
// The special table entries are all negative and real states start at 0, so match can tell them
// apart from a state with a single comparison.
constexpr int kNotBuilt = -2;
// Entries of a row that no character leads through: the end of the text
// (NUL) and the bytes outside ASCII.
constexpr int kEnd = -3;
constexpr int kOutside = -4;
constexpr size_t kRow = 256;

// The pattern's structure; character sets are numbers into the set table.
struct node {
    // min and max count only for a repeat, set_id only for a set; a repeat has exactly one part.
    enum kind_t { alternatives, sequence, repeat, set } kind;
    std::vector<node> parts;
    int min = 1;
    int max = 1;
    int set_id = 0;
};

// Takes a pattern apart; `ok` turns false at anything left to libxml2.
class parser {
public:
    parser(const char *pattern, std::vector<std::vector<bool>> &sets) : p_(pattern), sets_(sets) {}

    bool parse(node &root) {
        root = branches();
        // The whole pattern must be used up: in "a)b" the branch stops at the stray parenthesis
        // without failing, and this test refuses it.
        return ok_ && *p_ == '\0';
    }
    // Tells a failed libxml2 compilation from a pattern that is merely unsupported; compile passes
    // the difference on through `failed`.
    bool uncompiled() const { return uncompiled_; }

private:
    node branches() {
        node alt{node::alternatives, {}};
        alt.parts.push_back(branch());
        while (ok_ && *p_ == '|') {
            ++p_;
            alt.parts.push_back(branch());
        }
        return alt;
    }

    node branch() {
        // An empty branch is allowed and yields a sequence without parts, so "a|" also matches the
        // empty text. The '|' or ')' that ends the branch is left for the caller.
        node seq{node::sequence, {}};
        while (ok_ && *p_ != '\0' && *p_ != '|' && *p_ != ')') seq.parts.push_back(quantified_atom());
        return seq;
    }

    node quantified_atom() {
        node atom_node = atom();
        if (!ok_) return atom_node;
        int min = 1, max = 1;
        switch (*p_) {
        case '?': min = 0, max = 1, ++p_; break;
        case '*': min = 0, max = kUnbounded, ++p_; break;
        case '+': min = 1, max = kUnbounded, ++p_; break;
        case '{':
            if (!quantity(min, max)) return fail();
            break;
        default: return atom_node;
        }
        // A second quantifier straight after the first, as in "a+?", is refused rather than
        // interpreted.
        if (*p_ == '?' || *p_ == '*' || *p_ == '+' || *p_ == '{') return fail();
        node rep{node::repeat, {}};
        rep.parts.push_back(std::move(atom_node));
        rep.min = min;
        rep.max = max;
        return rep;
    }

    // "{n}", "{n,}" or "{n,m}"; the copies they stand for stay bounded.
    bool quantity(int &min, int &max) {
        // "{3}" gives 3 and 3, "{2,}" gives 2 and unbounded, "{2,4}" gives 2 and 4. "{,3}" fails
        // for want of a first number, and "{3,2}" fails the final comparison.
        ++p_;
        if (!number(min)) return false;
        max = min;
        if (*p_ == ',') {
            ++p_;
            max = kUnbounded;
            if (*p_ != '}' && !number(max)) return false;
        }
        if (*p_ != '}') return false;
        ++p_;
        return max == kUnbounded || max >= min;
    }

    bool number(int &value) {
        if (*p_ < '0' || *p_ > '9') return false;
        value = 0;
        while (*p_ >= '0' && *p_ <= '9') {
            value = value * 10 + (*p_++ - '0');
            // Tested after each digit, so a long run of digits cannot overflow the int. Nested
            // repeats can still multiply, as in "(a{1000}){1000}"; the limit on automaton states
            // catches those.
            if (value > 1000) return false;
        }
        return true;
    }

    node atom() {
        const char *from = p_;
        const unsigned char c = static_cast<unsigned char>(*p_);
        if (c >= 0x80 || c == '^' || c == '$') return fail();
        switch (c) {
        case '(': {
            ++p_;
            node group = branches();
            if (!ok_ || *p_ != ')') return fail();
            ++p_;
            return group;
        }
        case '[':
            if (!class_extent()) return fail();
            return set_of(from);
        case '\\':
            ++p_;
            // A category such as "\p{Lu}" is taken up to its closing brace, so that set_of
            // receives it as one complete atom. Other escapes are a single character after the
            // backslash.
            if (*p_ == 'p' || *p_ == 'P') {
                ++p_;
                if (*p_ != '{') return fail();
                while (*p_ != '\0' && *p_ != '}') ++p_;
                if (*p_ != '}') return fail();
            } else if (*p_ == '\0' || static_cast<unsigned char>(*p_) >= 0x80) {
                return fail();
            }
            ++p_;
            return set_of(from);
        case '.':
            ++p_;
            return set_of(from);
        case '?': case '*': case '+': case '{': case '}': case ')': case '|': case ']': case '\0':
            return fail();
        default: {
            ++p_;
            std::vector<bool> one(128, false);
            // The test at the top of the function has ruled out bytes from 0x80 up, so c stays
            // within the 128 entries.
            one[c] = true;
            return add_set(std::move(one));
        }
        }
    }

    // Moves past a character class expression, nested subtractions included.
    bool class_extent() {
        // Entered at a '[', so the first pass raises the depth to 1. For "[a-z-[aeiou]]" it goes
        // 1, 2, 1, 0 and the loop ends behind the last bracket. Escaped brackets are stepped over
        // without being counted.
        int depth = 0;
        do {
            const unsigned char c = static_cast<unsigned char>(*p_);
            if (c == '\0' || c >= 0x80) return false;
            if (c == '\\') {
                ++p_;
                if (*p_ == 'p' || *p_ == 'P') {
                    ++p_;
                    if (*p_ != '{') return false;
                    while (*p_ != '\0' && *p_ != '}') ++p_;
                    if (*p_ == '\0') return false;
                } else if (*p_ == '\0' || static_cast<unsigned char>(*p_) >= 0x80) {
                    return false;
                }
            } else if (c == '[') {
                ++depth;
            } else if (c == ']') {
                --depth;
            }
            ++p_;
        } while (depth > 0);
        return true;
    }

    // What libxml2 says the atom `from`..p_ holds among the ASCII characters.
    node set_of(const char *from) {
        const std::string atom(from, static_cast<size_t>(p_ - from));
        // Each distinct atom is compiled and probed once: "\d\d\d" costs one compilation and its
        // three nodes share a set number. The numbers stay valid because the set table only grows.
        auto known = atoms_.find(atom);
        if (known != atoms_.end()) return node{node::set, {}, 1, 1, known->second};
        xmlRegexpPtr alone = xmlRegexpCompile(reinterpret_cast<const xmlChar *>(atom.c_str()));
        if (alone == nullptr) {
            // The whole pattern compiled: its atom fails for want of memory.
            uncompiled_ = true;
            return fail();
        }
        std::vector<bool> members(128, false);
        // Starts at 1 because a NUL would be the empty text to libxml2; entry 0 stays false.
        for (int c = 1; c < 128; ++c) {
            const xmlChar one[2] = {static_cast<xmlChar>(c), 0};
            members[static_cast<size_t>(c)] = xmlRegexpExec(alone, one) == 1;
        }
        xmlRegFreeRegexp(alone);
        node made = add_set(std::move(members));
        atoms_[atom] = made.set_id;
        return made;
    }

    node add_set(std::vector<bool> members) {
        sets_.push_back(std::move(members));
        return node{node::set, {}, 1, 1, static_cast<int>(sets_.size() - 1)};
    }

    node fail() {
        // The flag is never set back, and the parsing loops test it, so one failure ends the whole
        // parse. The node returned is a mere placeholder.
        ok_ = false;
        return node{node::sequence, {}};
    }

    const char *p_;
    std::vector<std::vector<bool>> &sets_;
    std::map<std::string, int> atoms_;
    bool ok_ = true;
    bool uncompiled_ = false;
};

// Thompson's construction, built backwards: each node is laid before the
// state that follows it.
class builder {
public:
    explicit builder(std::vector<pattern_dfa::nfa_state> &states) : states_(states) {}
    bool overflowed() const { return overflow_; }

    // Lays out `n` so that it continues at `next`, and answers its entry state. For "ab" with
    // accept as state 0, b becomes state 1 leading to 0, a becomes state 2 leading to 1, and the
    // answer is 2.
    int build(const node &n, int next) {
        if (overflow_) return next;
        switch (n.kind) {
        case node::set: {
            int s = add(pattern_dfa::nfa_state::set);
            // States are addressed by index because add may move the vector. After an overflow the
            // index is 0 and the accept state gets overwritten, which does no harm since compile
            // then discards everything.
            states_[s].out1 = next;
            states_[s].set_id = static_cast<uint16_t>(n.set_id);
            return s;
        }
        case node::sequence:
            for (auto part = n.parts.rbegin(); part != n.parts.rend(); ++part) next = build(*part, next);
            return next;
        case node::alternatives: {
            // Works from the last branch forwards, putting one split before each earlier branch; n
            // branches need n - 1 splits.
            int first = build(n.parts.back(), next);
            for (size_t i = n.parts.size() - 1; i-- > 0;) {
                int branch = build(n.parts[i], next);
                int s = add(pattern_dfa::nfa_state::split);
                states_[s].out1 = branch;
                states_[s].out2 = first;
                first = s;
            }
            return first;
        }
        case node::repeat: {
            const node &part = n.parts.front();
            int tail = next;
            if (n.max == kUnbounded) {
                // The split must exist before the body, whose end leads back to it; its own exits
                // are filled in afterwards. For "a+" the loop is laid first and one compulsory
                // copy is then put in front of it.
                int loop = add(pattern_dfa::nfa_state::split);
                int body = build(part, loop);
                states_[loop].out1 = body;
                states_[loop].out2 = next;
                tail = loop;
            } else {
                // Optional copies: "a{2,4}" gets two here and two compulsory ones below. Each
                // split leaves straight to `next`, so skipping one copy skips the later ones too.
                // "{0}" lays nothing and matches the empty text.
                for (int i = n.min; i < n.max && !overflow_; ++i) {
                    int body = build(part, tail);
                    int s = add(pattern_dfa::nfa_state::split);
                    states_[s].out1 = body;
                    states_[s].out2 = next;
                    tail = s;
                }
            }
            for (int i = 0; i < n.min && !overflow_; ++i) tail = build(part, tail);
            return tail;
        }
        }
        return next;
    }

    int add(pattern_dfa::nfa_state::kind_t kind) {
        if (states_.size() >= kMaxNfaStates) {
            overflow_ = true;
            return 0;
        }
        pattern_dfa::nfa_state s{};
        s.kind = kind;
        states_.push_back(s);
        return static_cast<int>(states_.size() - 1);
    }

private:
    std::vector<pattern_dfa::nfa_state> &states_;
    bool overflow_ = false;
};

// Capacity for `more` elements, grown as push_back grows it.
template <typename Vector>
void room_for(Vector &v, size_t more) {
    if (v.capacity() - v.size() < more) v.reserve(std::max(v.size() * 2, v.size() + more));
}

}  // namespace

// Answers nullptr for a pattern it cannot take. `failed` is only ever set to true, so the caller
// must clear it beforehand.
std::unique_ptr<pattern_dfa> pattern_dfa::compile(const char *pattern, bool *failed) {
    if (pattern == nullptr) return nullptr;
    std::unique_ptr<pattern_dfa> dfa(new pattern_dfa());
    node root;
    parser taken(pattern, dfa->sets_);
    if (!taken.parse(root)) {
        if (failed != nullptr && taken.uncompiled()) *failed = true;
        return nullptr;
    }
    builder build(dfa->nfa_);
    // Laid first, so that state 0 exists before add can answer 0 for an overflow.
    int accept = build.add(nfa_state::accept);
    dfa->nfa_start_ = build.build(root, accept);
    // Set numbers are held in 16 bits. Any that were cut short while building are dropped here
    // with the automaton.
    if (build.overflowed() || dfa->sets_.size() > 0xFFFF) return nullptr;

    // Characters that every set treats alike share a class.
    std::map<std::vector<bool>, uint8_t> classes;
    // With "[0-9]+x" there are two sets and three classes: characters in neither, the digits, and
    // x. At most 127 classes can arise, which fits uint8_t. The first character found of each
    // class stands for it in step.
    for (int c = 1; c < 128; ++c) {
        std::vector<bool> signature;
        for (const auto &set : dfa->sets_) signature.push_back(set[static_cast<size_t>(c)]);
        auto found = classes.find(signature);
        if (found == classes.end()) {
            found = classes.emplace(signature, static_cast<uint8_t>(classes.size())).first;
            dfa->class_members_.push_back(static_cast<uint8_t>(c));
        }
        dfa->class_of_[c] = found->second;
    }
    dfa->classes_ = static_cast<int>(classes.size());
    return dfa;
}

// The states reached without reading a character, kept are those that read
// one or accept; sorted, so that equal sets meet in one DFA state.
void pattern_dfa::close(std::vector<int> &states) const {
    std::vector<int> todo(states.begin(), states.end());
    std::vector<bool> seen(nfa_.size(), false);
    states.clear();
    while (!todo.empty()) {
        int s = todo.back();
        todo.pop_back();
        // Loops over a part that can match nothing, such as "(a|)*", form cycles of splits; the
        // marks make the walk end.
        if (s < 0 || seen[static_cast<size_t>(s)]) continue;
        seen[static_cast<size_t>(s)] = true;
        const nfa_state &st = nfa_[static_cast<size_t>(s)];
        if (st.kind == nfa_state::split) {
            todo.push_back(st.out2);
            todo.push_back(st.out1);
        } else {
            states.push_back(s);
        }
    }
    std::sort(states.begin(), states.end());
}

int pattern_dfa::state_of(std::vector<int> closure) {
    if (closure.empty()) return kDead;
    auto found = states_.find(closure);
    if (found != states_.end()) return found->second;
    // Checked after the lookup, so states already built are still found once the limit is reached.
    if (closures_.size() >= kMaxDfaStates) {
        too_large_ = true;
        return kNotBuilt;
    }
    const int id = static_cast<int>(closures_.size());
    bool accepting = false;
    for (int s : closure) accepting = accepting || nfa_[static_cast<size_t>(s)].kind == nfa_state::accept;
    // Room for the state everywhere first: a failed allocation leaves no
    // state without its closure or its row.
    room_for(closures_, 1);
    room_for(accepts_, 1);
    room_for(table_, kRow);
    // The map takes a copy as its key because the next line moves the closure away.
    states_.emplace(closure, id);
    closures_.push_back(std::move(closure));
    accepts_.push_back(accepting);
    const size_t row = table_.size();
    // Characters 1 to 127 start out as not built; the fixed entries for NUL and bytes from 0x80 up
    // let match stop without calling step.
    table_.resize(row + kRow, kNotBuilt);
    table_[row] = kEnd;
    for (size_t c = 0x80; c < kRow; ++c) table_[row + c] = kOutside;
    return id;
}

int pattern_dfa::start() {
    if (start_ == kNotBuilt) {
        std::vector<int> first{nfa_start_};
        close(first);
        start_ = state_of(std::move(first));
    }
    return start_;
}

int pattern_dfa::step(int state, unsigned char c) {
    if (state < 0 || c == 0 || c >= 0x80) return kDead;
    // An offset rather than a pointer, since state_of below may move the table.
    const size_t row = static_cast<size_t>(state) * kRow;
    if (table_[row + c] != kNotBuilt) return table_[row + c];
    const uint8_t cls = class_of_[c];
    std::vector<int> next;
    for (int s : closures_[static_cast<size_t>(state)]) {
        const nfa_state &st = nfa_[static_cast<size_t>(s)];
        // Testing the class's one representative is enough: its members belong to exactly the same
        // sets.
        if (st.kind == nfa_state::set && sets_[st.set_id][class_members_[cls]]) next.push_back(st.out1);
    }
    close(next);
    const int target = state_of(std::move(next));
    // Every character of the class goes the same way.
    if (target != kNotBuilt)
        for (int d = 1; d < 128; ++d)
            if (class_of_[d] == cls) table_[row + static_cast<size_t>(d)] = static_cast<int16_t>(target);
    return target;
}

bool pattern_dfa::accepting(int state) const { return state >= 0 && accepts_[static_cast<size_t>(state)]; }

// Answers 1 for a match of the whole text, 0 for none, and -1 when undecided. With "[0-9]+", "42"
// gives 1 and "4x" gives 0 at the x. A non-ASCII byte after "4" gives -1, but after "x" it is not
// reached and the answer is 0.
int pattern_dfa::match(const char *text) {
    int state = start();
    if (state == kNotBuilt) return -1;
    // Held locally: the text's bytes may alias anything, the table would be
    // read anew for every character.
    const int16_t *table = table_.data();
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text);; ++p) {
        int next = table[static_cast<size_t>(state) * kRow + *p];
        // One test for all that leaves the common step: the end, a byte
        // outside ASCII, a step not built yet, and no state left.
        if (next < 0) {
            if (next == kEnd) break;
            if (next == kOutside) return -1;
            if (next == kNotBuilt) {
                next = step(state, *p);
                if (next == kNotBuilt) return -1;
                // step may have added a row and moved the table, which would leave the local
                // pointer dangling.
                table = table_.data();
            }
            // No state is left: no character, of any kind, can lead to a match.
            if (next == kDead) return 0;
        }
        state = next;
    }
    return accepting(state) ? 1 : 0;
}

}  // namespace binding
