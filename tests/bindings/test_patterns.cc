// The fast pattern matcher must give libxml2's verdict on every text: each
// pattern of the shipped schemas (alone and as the generator joins several
// of one restriction) and a table of tricky forms is run against libxml2 on
// texts walked through the automaton (mostly matches), their mutations and
// random texts.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlregexp.h>

#include <dirent.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "mgmtapi/bindings/engine/pattern_dfa.h"
#include "mgmtapi/bindings/engine/text.h"

namespace {

using binding::pattern_dfa;

// Recurses through the tree under dir and adds to out. A directory that cannot be opened adds
// nothing and raises no error, so the caller has to check that enough was found. The set drops
// patterns shared between schemas and fixes the order in which they are later run.
void collect_patterns(const std::string &dir, std::set<std::string> &out) {
    DIR *d = opendir(dir.c_str());
    if (d == nullptr) return;
    while (dirent *e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        std::string path = dir + "/" + name;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".xsd") == 0) {
            xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR);
            if (doc == nullptr) continue;
            // Every restriction's patterns, one by one and joined.
            std::vector<xmlNodePtr> todo{xmlDocGetRootElement(doc)};
            // An explicit stack visits each element of the document. The list `here` is filled
            // from the direct children of one element only, so patterns of different restrictions
            // are never joined.
            while (!todo.empty()) {
                xmlNodePtr n = todo.back();
                todo.pop_back();
                std::vector<std::string> here;
                for (xmlNodePtr c = n->children; c != nullptr; c = c->next) {
                    if (c->type != XML_ELEMENT_NODE) continue;
                    todo.push_back(c);
                    // libxml2 keeps the namespace prefix apart from the name, so the comparison
                    // holds whichever prefix the schema uses.
                    if (xmlStrcmp(c->name, BAD_CAST "pattern") != 0) continue;
                    xmlChar *v = xmlGetProp(c, BAD_CAST "value");
                    if (v != nullptr) here.emplace_back(reinterpret_cast<const char *>(v));
                    xmlFree(v);
                }
                for (const std::string &p : here) out.insert(p);
                if (here.size() > 1) {
                    std::string joined;
                    // The patterns "a+" and "b|c" become "(a+)|(b|c)"; the parentheses keep each
                    // pattern whole inside the outer alternation.
                    for (const std::string &p : here) joined += (joined.empty() ? "(" : "|(") + p + ")";
                    out.insert(joined);
                }
            }
            xmlFreeDoc(doc);
        } else if (e->d_type == DT_DIR) {
            collect_patterns(path, out);
        }
    }
    closedir(d);
}

// xmlRegexpExec returns 1 for a match, 0 for none and a negative value on error. Folding the last
// two into 0 lets the result be both compared with match() and summed as a count.
int libxml2_verdict(xmlRegexpPtr regexp, const std::string &text) {
    return xmlRegexpExec(regexp, BAD_CAST text.c_str()) == 1 ? 1 : 0;
}

// The shortest text that leads from `state` to an accepting state ("" when
// it accepts already); false when none does within `depth` characters.
bool finish_walk(pattern_dfa &dfa, int state, std::string &tail, int depth = 80) {
    // Breadth-first search: layer d holds the states first reached after d characters, each with
    // the path to it, so the first accepting state found gives a shortest tail.
    std::vector<std::pair<int, std::string>> layer{{state, ""}};
    std::set<int> seen{state};
    for (int d = 0; d <= depth && !layer.empty(); ++d) {
        std::vector<std::pair<int, std::string>> next;
        for (const auto &[s, path] : layer) {
            if (dfa.accepting(s)) {
                tail = path;
                return true;
            }
            // Zero would end the C string handed to both matchers, and bytes from 128 up are not
            // decided by the automaton, so only 1 to 127 are tried.
            for (int c = 1; c < 128; ++c) {
                int t = dfa.step(s, static_cast<unsigned char>(c));
                // A negative step means no transition. Only the first path to a state is kept,
                // which also ends the search on patterns with loops.
                if (t >= 0 && seen.insert(t).second) next.emplace_back(t, path + static_cast<char>(c));
            }
        }
        layer = std::move(next);
    }
    return false;
}

// A random text the automaton reads, completed to a match when it can be
// (the shortest completion of each state is found once).
std::string walk(pattern_dfa &dfa, std::mt19937 &random, std::map<int, std::string> &completions) {
    std::string text;
    int state = dfa.start();
    const int wanted = std::uniform_int_distribution<int>(0, 24)(random);
    while (static_cast<int>(text.size()) < wanted && state >= 0) {
        std::vector<unsigned char> onward;
        for (int c = 1; c < 128; ++c)
            if (dfa.step(state, static_cast<unsigned char>(c)) >= 0) onward.push_back(static_cast<unsigned char>(c));
        // Nothing can follow this state, as after the "b" of "a{0,0}b", so the text stays shorter
        // than wanted.
        if (onward.empty()) break;
        unsigned char c = onward[std::uniform_int_distribution<size_t>(0, onward.size() - 1)(random)];
        text += static_cast<char>(c);
        state = dfa.step(state, c);
    }
    if (state < 0) return text;
    // State numbers mean something only within one automaton, so the map must not be shared
    // between patterns.
    auto known = completions.find(state);
    if (known == completions.end()) {
        std::string tail;
        // A state with no completion in reach is stored with an empty tail, so the failed search
        // is not repeated; the unfinished text is still a useful case.
        if (!finish_walk(dfa, state, tail)) tail = "";
        known = completions.emplace(state, tail).first;
    }
    return text + known->second;
}

// Makes one edit at a random position: with "ab", position 1 and "x", the result is "axb", "a" or
// "ax". An empty text can only grow, since erasing and replacing need a character.
std::string mutate(std::string text, std::mt19937 &random) {
    std::uniform_int_distribution<int> op(0, 2), any(1, 127);
    size_t at = text.empty() ? 0 : std::uniform_int_distribution<size_t>(0, text.size() - 1)(random);
    switch (op(random)) {
    case 0: text.insert(text.begin() + static_cast<long>(at), static_cast<char>(any(random))); break;
    case 1: if (!text.empty()) text.erase(at, 1); break;
    default: if (!text.empty()) text[at] = static_cast<char>(any(random));
    }
    return text;
}

void check_pattern(const std::string &pattern, bool must_compile) {
    xmlRegexpPtr regexp = xmlRegexpCompile(BAD_CAST pattern.c_str());
    ASSERT_NE(regexp, nullptr) << pattern;
    std::unique_ptr<pattern_dfa> dfa = pattern_dfa::compile(pattern.c_str());
    if (must_compile) {
        ASSERT_NE(dfa, nullptr) << pattern;
    }
    if (dfa == nullptr) {
        // Reached only when must_compile is false, because the assertion above returns from the
        // function otherwise.
        xmlRegFreeRegexp(regexp);
        return;
    }
    // The fixed seed makes a failing text come up again on the next run.
    std::mt19937 random(12345);
    // Adding the pattern's own characters makes the noise more likely to come near a match.
    std::string alphabet = pattern + "0123456789abcxyzABCXYZ.:-_@%*| \t";
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1), length(0, 24);
    int matched = 0;
    std::map<int, std::string> completions;
    for (int i = 0; i < 500; ++i) {
        std::vector<std::string> texts;
        std::string walked = walk(*dfa, random, completions);
        texts.push_back(walked);
        texts.push_back(mutate(walked, random));
        std::string noise;
        for (size_t n = length(random); n > 0; --n) noise += alphabet[pick(random)];
        texts.push_back(noise);
        for (const std::string &text : texts) {
            int expected = libxml2_verdict(regexp, text);
            matched += expected;
            // match() gives -1 for a text it leaves undecided, which equals neither verdict, so
            // the automaton must settle each of these texts itself.
            ASSERT_EQ(dfa->match(text.c_str()), expected) << "pattern " << pattern << " text '" << text << "'";
        }
    }
    // Without this, a pattern for which both sides rejected all 1500 texts would pass with
    // acceptance never tried.
    EXPECT_GT(matched, 0) << "no walk reached a match of " << pattern;
    xmlRegFreeRegexp(regexp);
}

TEST(FastPatterns, EveryShippedPatternGivesLibxml2sVerdict) {
    std::set<std::string> patterns;
    collect_patterns(std::string(MGMTAPI_SOURCE_DIR) + "/schema", patterns);
    collect_patterns(std::string(MGMTAPI_SOURCE_DIR) + "/tests/schemas", patterns);
    // Catches a wrong source path, which would otherwise leave the loop below with nothing to
    // check.
    ASSERT_GT(patterns.size(), 10u);
    // A failed assertion leaves only check_pattern, so the remaining patterns still run.
    for (const std::string &pattern : patterns) check_pattern(pattern, true);
}

TEST(FastPatterns, TrickyFormsGiveLibxml2sVerdict) {
    // Among these are empty alternatives and repeats of a body that can match nothing, as in
    // "(())*", and class subtraction: "[a-z-[aeiou]]+" takes "xyz" but not "xa".
    const char *const forms[] = {
        "a{0}", "a{0,0}b", "(a|)+", "(|a)b", "x|", "()", "(())*", "a{2,3}b?", "(ab){1,3}c{2,}", "((a{1,2}){2})*",
        "[^%]*", "[a-z-[aeiou]]+", "[\\-\\.\\]\\[]+", "\\d{1,3}(\\.\\d{1,3}){3}", "\\s*\\S+\\s*", "\\w+@\\w+",
        "\\i\\c*", ".{2,4}", "\\p{Lu}+\\P{L}?", "[+-]?[0-9]+", "(a*)*b", "(a|b|c)*abc", "\\|+", "\\*|\\?",
    };
    for (const char *form : forms) check_pattern(form, true);
}

TEST(FastPatterns, OtherPatternsAndTextsAreLeftToLibxml2) {
    // Anchors' characters, non-ASCII patterns and huge counts compile to
    // nothing here; their texts go to libxml2 unchanged.
    for (const char *form : {"a^b", "\xc3\xa9+", "a{1001}"}) {
        EXPECT_EQ(pattern_dfa::compile(form), nullptr) << form;
    }
    std::unique_ptr<pattern_dfa> dfa = pattern_dfa::compile("[^a]+");
    ASSERT_NE(dfa, nullptr);
    // The leading "b" fits, but the two bytes of the next character are outside ASCII, so the
    // answer is -1, undecided, and not 0, a rejection.
    EXPECT_EQ(dfa->match("b\xc3\xa9"), -1);
    // Through the engine's entry, non-ASCII texts still get libxml2's verdict,
    // also for a category whose ASCII members the automaton knows.
    static const char kNotA[] = "[^a]+";
    // The same text that gave -1 above now gets a real verdict.
    EXPECT_EQ(binding::pattern_match(kNotA, "b\xc3\xa9"), 1);
    EXPECT_EQ(binding::pattern_match(kNotA, "ba"), 0);
    static const char kUpper[] = "\\p{Lu}+";
    EXPECT_EQ(binding::pattern_match(kUpper, "\xc3\x89T\xc3\x89"), 1);
    EXPECT_EQ(binding::pattern_match(kUpper, "aB"), 0);
}

}  // namespace
