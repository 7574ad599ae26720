/*
 * Supplies the starting texts for fuzzing and changes them into new inputs, with the choices drawn
 * from the entropy argument. corpus_get builds the shared configurations, additions, XPaths and
 * country specifications once. mutate_xml edits a parsed tree, writes it back as text and may then
 * edit bytes; a text that does not parse gets byte edits only. mutate_xpath varies one expression
 * and borrows others from the corpus, and mutate_country_spec rewrites channel numbers and can
 * pass its result on to mutate_xml. printable turns an input into a C string literal for display.
 */
#include "fuzz_corpus.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "fuzz_quiet.h"

namespace fuzz {

namespace {

// Binary mode keeps line endings as they are in the file. A file that cannot be opened gives an
// empty string and no error.
std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string el(const std::string &tag, const std::string &text) { return "<" + tag + ">" + text + "</" + tag + ">"; }

// The full size is reserved first, since byte_edit asks for as many as 100000 copies.
std::string repeat(const std::string &piece, size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// The fixtures' fragments: entries the schemas accept, with the element
// they are added to.
std::vector<addition> fixture_additions() {
    // This policy names mail-servers, the alias that the first addition below creates.
    const std::string policy =
        "<policy><name>Allow-Mail</name><description>Inbound mail</description><property>0</property>"
        "<from-alias-list><alias>Any-External</alias></from-alias-list><to-alias-list><alias>mail-servers</alias>"
        "</to-alias-list><service>SMTP</service><firewall>1</firewall><user-firewall>0</user-firewall>"
        "<qos-marking><marking-field>1</marking-field><marking-method><marking-type>0</marking-type>"
        "</marking-method><priority-method>0</priority-method></qos-marking>"
        "<using-global-sticky-setting>1</using-global-sticky-setting><enable>1</enable><log>0</log></policy>";
    const std::string members =
        "<alias-member-list><alias-member><type>1</type><user>Any</user><address>servers</address>"
        "<interface>Trusted</interface></alias-member><alias-member><type>2</type><alias-name>partners"
        "</alias-name></alias-member></alias-member-list>";
    return {
        {"/profile/alias-list",
         "<alias><name>mail-servers</name><description>Mail relays</description><property>0</property>"
         "<alias-member-list/></alias>"},
        {"/profile/alias-list", "<alias><name>web</name><description>d</description><property>0</property>" +
                                    members + "</alias>"},
        {"/profile/alias-list/alias[name='web-servers']/alias-member-list",
         "<alias-member><type>2</type><alias-name>other</alias-name></alias-member>"},
        {"/profile/policy-list", policy},
        {"/profile/ike-policy-list",
         "<ike-policy><name>Branch-2</name><peer-addr>203.0.113.9</peer-addr><ike-action>Phase1-Branch"
         "</ike-action><peer-auth><peer-auth-mask>1</peer-auth-mask><ip-addr>203.0.113.9</ip-addr></peer-auth>"
         "<local-cert><local-id-type>1</local-id-type><local-id-data>198.51.100.1</local-id-data><local-if>"
         "External</local-if></local-cert><keep-alive-interval>30</keep-alive-interval><keep-alive-max>3"
         "</keep-alive-max><dpd-enabled>1</dpd-enabled><dpd-max-failure>5</dpd-max-failure><dpd-worry-metric>20"
         "</dpd-worry-metric><vpn-type>1</vpn-type><auto-start>0</auto-start></ike-policy>"},
        {"/profile", "<interface-list><interface><name>lan</name><id>7</id><description>uplink</description>"
                     "</interface><interface><name>wan</name><id>2</id></interface></interface-list>"},
        {"/profile/system-parameters",
         "<misc-global-setting><auto-order-enabled>0</auto-order-enabled></misc-global-setting>"},
    };
}

// The three numbers stand bare between their tags, because mutate_country_spec finds these tags
// and replaces whatever lies before the next '<'.
std::string channel_set(const char *mode, int first, int last, int increment, const char *band) {
    return "<channel-set><mode>" + std::string(mode) + "</mode><band>" + band + "</band><enabled>1</enabled>" +
           el("first-channel", std::to_string(first)) + el("last-channel", std::to_string(last)) +
           el("increment", std::to_string(increment)) + "</channel-set>";
}

// The sets go in unchanged; an empty string gives a specification with an empty channel-set-list,
// which the corpus uses as its third one.
std::string specification(const std::string &sets) {
    return "<lsd><country_spec><info><version>3</version><serial-number>S1</serial-number>"
           "<country-name>Testland</country-name><country-code>TL</country-code>"
           "<country-alias>T</country-alias><signature>sig</signature>"
           "<channel-set-list>" +
           sets + "</channel-set-list></info></country_spec></lsd>";
}

// ---- tokens -------------------------------------------------------------------

// Values and markup that parsers and facets get wrong.
const char *const kTokens[] = {
    "<", ">", "/>", "</", "&", "&amp;", "&lt;", "&#0;", "&#x0;", "&#65;", "&#x10FFFF;", "&#x110000;",
    "&#xD800;", "&e;", "&undefined;", "<![CDATA[", "]]>", "<![CDATA[x]]>", "<!-- c -->", "<?pi x?>", "\xff",
    "\xc3", "\xc3\x28", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xc0\xaf", "\xef\xbb\xbf", "\x01", "\x1b[0m",
    " xmlns=\"urn:x\"", " xmlns:p=\"urn:p\"", " a=\"1\"", " a=\"1\" a=\"2\"", "p:", "4", "-1", "0",
    "2147483648", "-2147483649", "4294967296", "99999999999999999999999", " 1 ", "1e3", "0x10", "true", "",
    "\t", "\n", "'", "\"", "Any-Trusted", "web-servers", "<property>4</property>", "<name>Any-Trusted</name>",
    "%s%n%x", "\\", "255.255.255.255", "::1", "10.0.0.0/33", "&#13;", "&#1;", "&#x9;", "&#xFFFE;",
};
// Reads back as the text x]]>y: the first section holds "x]]" and the second ">y". It stands
// outside kTokens so that byte_edit can insert it only when limits.cdata_split is set.
const char *const kSplitCdata = "<![CDATA[x]]]]><![CDATA[>y]]>";

// Text values a tree edit puts into an element.
const char *const kValues[] = {
    "", " ", "0", "1", "4", "-1", "2147483647", "-2147483648", "4294967295", "4294967296",
    "18446744073709551616", "1.5", "abc", "a<b&c", "]]>", "Any-Trusted", "10.0.0.1", "999.1.1.1",
    "2001:db8::1", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "\xc3\xa9", "\xff\xfe",
    "%s%s%s%n", "'\"", "true", "false",
};
const char *const kNames[] = {"name", "property", "x", "profile", "alias", "alias-list", "policy", "p:alias",
                              "description", "member", "interface", "value"};

// byte_edit puts one of these at offset 0 even if the text already has a declaration, so two can
// follow each other. Several define the entity e, which the same edit may then refer to with
// "&e;".
const char *const kPrefixes[] = {
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>",
    "<?xml version=\"1.1\"?>",
    "<?xml version=\"1.0\" encoding=\"UTF-16\"?>",
    "<?xml version=\"1.0\" encoding=\"bogus\"?>",
    "<!DOCTYPE r [<!ENTITY e \"ee\">]>",
    // Three levels of ten: a thousand-fold expansion if ever expanded.
    ("<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
     "<!ENTITY e \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>"),
    "<!DOCTYPE r [<!ENTITY e SYSTEM \"file:///nonexistent/entity\">]>",
    "<!DOCTYPE r [<!ENTITY % p SYSTEM \"file:///nonexistent/dtd\"> %p;]>",
    "<!DOCTYPE r SYSTEM \"file:///nonexistent/dtd\">",
    "<!DOCTYPE r [<!ELEMENT r ANY><!ATTLIST alias a CDATA \"x\">]>",
    "\xef\xbb\xbf",
    " ",
};

using unique_doc = std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)>;

// Lists elements in document order, parents before children. Siblings are walked in the loop and
// only children by recursion, so stack use follows the nesting depth, not the number of entries.
// The pointers are borrowed from the document and go stale once an edit frees a node.
void collect_elements(xmlNodePtr node, std::vector<xmlNodePtr> &out) {
    for (; node != nullptr; node = node->next) {
        if (node->type != XML_ELEMENT_NODE) continue;
        out.push_back(node);
        collect_elements(node->children, out);
    }
}

// Text and comments do not count, so an element holding only those is treated as a leaf and loses
// them when its content is replaced.
bool has_element_child(xmlNodePtr node) {
    for (xmlNodePtr c = node->children; c != nullptr; c = c->next)
        if (c->type == XML_ELEMENT_NODE) return true;
    return false;
}

// Makes at most one change. Some draws leave the tree alone, such as removing the root or setting
// a value in an element that has child elements. The element list is gathered again on each call
// because the previous edit may have freed or added nodes.
void tree_edit(entropy &e, xmlDocPtr doc, const mutation_limits &limits) {
    std::vector<xmlNodePtr> elements;
    collect_elements(doc->children, elements);
    if (elements.empty()) return;
    xmlNodePtr node = elements[e.below(static_cast<uint32_t>(elements.size()))];
    // The root's parent is the document node, not an element. Edits that would remove the root or
    // put an element beside it are skipped, so the document keeps exactly one.
    const bool is_root = node->parent == nullptr || node->parent->type != XML_ELEMENT_NODE;
    const char *value = kValues[e.below(sizeof kValues / sizeof *kValues)];
    switch (e.below(9)) {
    case 0:  // a new value in a leaf
        if (!has_element_child(node)) {
            // Clearing and adding are separate steps because xmlNodeSetContent reads its argument
            // as markup with entity references, while xmlNodeAddContent takes plain text. The
            // value a<b&c therefore arrives literally and is escaped on output.
            xmlNodeSetContent(node, nullptr);
            xmlNodeAddContent(node, BAD_CAST value);
        }
        break;
    case 1:
        if (!is_root) {
            // xmlFreeNode does not detach the node, so without the unlink the parent and siblings
            // would keep pointers to freed memory.
            xmlUnlinkNode(node);
            xmlFreeNode(node);
        }
        break;
    case 2:
        // The copy is deep and belongs to the document, which gives two neighbours with the same
        // name and content, a duplicate entry in a list.
        if (!is_root) xmlAddNextSibling(node, xmlDocCopyNode(node, doc, 1));
        break;
    case 3: {
        const char *name = kNames[e.below(sizeof kNames / sizeof *kNames)];
        // Taking the parent's name nests an element in one of the same name: an alias inside
        // alias-list becomes an alias-list itself.
        if (e.one_in(3) && !is_root) name = reinterpret_cast<const char *>(node->parent->name);
        std::string copy = name;  // the parent's name may go with the rename
        xmlNodeSetName(node, BAD_CAST copy.c_str());
        break;
    }
    case 4:
        // xmlNewNs only declares the prefix on the node; the element's own name stays outside that
        // namespace.
        if (e.one_in(2))
            xmlNewProp(node, BAD_CAST "a", BAD_CAST value);
        else
            xmlNewNs(node, BAD_CAST "urn:p", BAD_CAST(e.one_in(2) ? "p" : "q"));
        break;
    case 5:  // into the previous element sibling
        if (!is_root) {
            // Text between the elements is stepped over. A first child has no earlier element and
            // stays where it is; otherwise the node becomes the last child of that sibling, which
            // cannot lie inside it, so no cycle arises.
            xmlNodePtr prev = node->prev;
            while (prev != nullptr && prev->type != XML_ELEMENT_NODE) prev = prev->prev;
            if (prev != nullptr) {
                xmlUnlinkNode(node);
                xmlAddChild(prev, node);
            }
        }
        break;
    case 6: {  // a leaf's text as CDATA
        if (has_element_child(node)) break;
        std::string text = value;
        if (limits.cdata_split && e.one_in(2)) text = "x]]>y";
        xmlNodeSetContent(node, nullptr);
        if (text.find("]]>") != std::string::npos) {
            // Two sections joined when read back: "x]]" + ">y".
            size_t cut = text.find("]]>") + 2;
            // For x]]>y the find gives 1 and cut is 3, so the sections take 3 and 2 bytes. For a
            // bare ]]> cut is 2, and the second section is just ">".
            xmlAddChild(node, xmlNewCDataBlock(doc, BAD_CAST text.c_str(), static_cast<int>(cut)));
            xmlAddChild(node, xmlNewCDataBlock(doc, BAD_CAST text.c_str() + cut, static_cast<int>(text.size() - cut)));
        } else {
            xmlAddChild(node, xmlNewCDataBlock(doc, BAD_CAST text.c_str(), static_cast<int>(text.size())));
        }
        break;
    }
    case 7:  // a copy of another element inside this one
        // The other element may be an ancestor, even the root. Its copy is complete before it is
        // attached, so the tree grows but never contains itself.
        if (xmlNodePtr other = elements[e.below(static_cast<uint32_t>(elements.size()))]; other != node)
            xmlAddChild(node, xmlDocCopyNode(other, doc, 1));
        break;
    default:  // comment or processing instruction beside the element
        if (!is_root)
            xmlAddPrevSibling(node, e.one_in(2) ? xmlNewDocComment(doc, BAD_CAST "c")
                                                : xmlNewDocPI(doc, BAD_CAST "pi", BAD_CAST "x"));
        break;
    }
}

// With a declaration the whole document is written, including a DOCTYPE and comments outside the
// root. Without one only the root element is written, so a text that came without a declaration
// does not gain one. A document without a root gives an empty string.
std::string serialise(xmlDocPtr doc, bool declaration) {
    xmlNodePtr root = xmlDocGetRootElement(doc);
    if (root == nullptr) return {};
    if (declaration) {
        xmlChar *text = nullptr;
        int size = 0;
        xmlDocDumpMemory(doc, &text, &size);
        std::string out = text ? std::string(reinterpret_cast<char *>(text), static_cast<size_t>(size)) : "";
        // xmlDocDumpMemory hands over a buffer that the caller must release with xmlFree, after
        // the bytes have been copied.
        xmlFree(text);
        return out;
    }
    xmlBufferPtr buffer = xmlBufferCreate();
    if (buffer == nullptr) return {};
    xmlNodeDump(buffer, doc, root, 0, 0);
    std::string out(reinterpret_cast<const char *>(xmlBufferContent(buffer)), static_cast<size_t>(xmlBufferLength(buffer)));
    xmlBufferFree(buffer);
    return out;
}

// A place in the text, often just after a tag where a value starts.
size_t position_in(entropy &e, const std::string &text) {
    // An empty text returns early, so below is not asked for a number under 0.
    if (text.empty()) return 0;
    if (e.one_in(2)) {
        for (int tries = 0; tries < 4; ++tries) {
            // In <a>1</a> a search from 0 to 2 finds the first '>' and gives 3, the place of the
            // value; a search from 3 to 7 gives 8, the end of the text. When no '>' follows in
            // four tries, any position serves.
            size_t at = text.find('>', e.below(static_cast<uint32_t>(text.size())));
            if (at != std::string::npos) return at + 1;
        }
    }
    // The end of the text is a valid answer too, so the result lies between 0 and the size
    // inclusive. byte_edit relies on that upper limit when it subtracts the position from the
    // size.
    return e.below(static_cast<uint32_t>(text.size() + 1));
}

// Changes the text in place with one of 12 draws, three of which insert a token. The position may
// equal the size: insertions then append, while the edits of a single byte check for it and do
// nothing.
void byte_edit(entropy &e, std::string &text, const mutation_limits &limits) {
    size_t at = position_in(e, text);
    switch (e.below(12)) {
    case 0:
    case 1:
    case 2: {
        std::string token = kTokens[e.below(sizeof kTokens / sizeof *kTokens)];
        if (limits.cdata_split && e.one_in(16)) token = kSplitCdata;
        text.insert(at, token);
        break;
    }
    case 3: {
        // From 0 to 8 bytes give way to a token, fewer near the end; 0 makes this a plain
        // insertion.
        size_t n = std::min<size_t>(e.below(9), text.size() - at);
        text.replace(at, n, kTokens[e.below(sizeof kTokens / sizeof *kTokens)]);
        break;
    }
    case 4:
        text.erase(at, std::min<size_t>(1 + e.below(16), text.size() - at));
        break;
    case 5:
        if (at < text.size()) text[at] = static_cast<char>(e.below(256));
        break;
    case 6:
        // Flips one bit, which can turn one piece of markup into another: '<' is 0x3c, and
        // flipping bit 1 gives 0x3e, '>'.
        if (at < text.size()) text[at] = static_cast<char>(text[at] ^ (1u << e.below(8)));
        break;
    case 7: {
        size_t n = std::min<size_t>(1 + e.below(64), text.size() - at);
        // The piece is copied out first, so it can be inserted anywhere, even in the middle of the
        // bytes it came from.
        std::string piece = text.substr(at, n);
        text.insert(e.below(static_cast<uint32_t>(text.size() + 1)), piece);
        break;
    }
    case 8:
        text.insert(0, kPrefixes[e.below(sizeof kPrefixes / sizeof *kPrefixes)]);
        // The position is drawn after the prefix went in, so the reference can also land inside
        // the prefix.
        if (e.one_in(2)) text.insert(position_in(e, text), "&e;");
        break;
    case 9:  // a long value
        text.insert(at, std::string(e.one_in(8) ? 70000 : 1 + e.below(3000), "a\xc3\xa9 <"[e.below(4)]));
        break;
    case 10: {  // deep nesting around the whole text
        // The usual depth is 1 to 400. At 100000 the tags alone add 700000 bytes, 3 for each
        // opening and 4 for each closing one. A declaration at the start of the text ends up
        // inside the innermost d.
        size_t depth = e.one_in(16) ? 100000 : 1 + e.below(400);
        text = repeat("<d>", depth) + text + repeat("</d>", depth);
        break;
    }
    default:  // cut short
        // Position 0 leaves an empty text, which the next byte_edit has to accept; position_in
        // then answers 0.
        text.resize(at);
        break;
    }
}

const char *const kXpathSuffixes[] = {
    "/text()", "/@a", "/@*", "/..", "/.", "[1]", "[0]", "[-1]", "[last()]", "[last()+1]", "[false()]",
    "[name='x']", "[name=\"web-servers\"]", "//*", "/*", "/node()", "/comment()", "/following-sibling::*[1]",
    "/preceding-sibling::*", "/ancestor::*", "/ancestor-or-self::*", "/descendant::*", "/self::node()",
    "/processing-instruction()", "/name", "/name/text()", "/property", "/property/text()", "[property='4']",
    "|/profile/policy-list", "|/profile/alias-list[false()]", "|/profile", "[", "]", "'", "(", "::", "[1][1]",
};
// Held apart from kXpathSuffixes because mutate_xpath uses them only when limits.namespace_axis is
// set.
const char *const kNamespaceSuffixes[] = {"/namespace::*", "/namespace::xml", "|/profile/namespace::*",
                                          "/namespace::node()"};
const char *const kXpathPredicates[] = {"1", "last()", "position()=2", "name='Any-Trusted'", "property=4",
                                         "@a", "text()", "not(*)", "count(*)>1", "string-length(name)>3"};

// Stretches an expression to a drawn length, several of them directly around 2048. An expression
// already too long for the target comes back unchanged, and an empty one starts from /profile.
std::string long_xpath(entropy &e, const std::string &xpath) {
    static const size_t lengths[] = {2046, 2047, 2048, 2049, 4096, 200000};
    size_t target = lengths[e.below(sizeof lengths / sizeof *lengths)];
    std::string out = xpath.empty() ? "/profile" : xpath;
    // Steps of "/." lengthen a plain path without changing what it selects, and a space fills an
    // odd gap. From the 8 characters of /profile to 2047, 1019 steps reach 2046 and the space adds
    // the last one.
    if (e.one_in(2)) {
        while (out.size() + 2 <= target) out += "/.";
        if (out.size() < target) out += ' ';
    } else if (out.size() + 11 <= target) {
        // The predicate costs 9 characters besides the name, 7 before it and 2 after. From 8
        // characters to 2046 that leaves 2029 letters: 8 + 7 + 2029 + 2 = 2046.
        out += "[name='" + std::string(target - out.size() - 9, 'a') + "']";
    }
    return out;
}

}  // namespace

// The static is filled by the first call, so the files are read once, and C++ guarantees a single
// initialisation even with several threads. The reference stays valid until the program ends.
const corpus &corpus_get() {
    static const corpus c = [] {
        corpus out;
        const std::string source = MGMTAPI_SOURCE_DIR;
        out.small_config = read_file(source + "/examples/sample-config.xml");
        out.configs = {out.small_config, read_file(source + "/tests/data/branch-office-vpn.xml"),
                       read_file(source + "/tests/data/render/config.xml"), "<profile/>",
                       "<profile><system-parameters/><alias-list/><policy-list/></profile>"};
        out.additions = fixture_additions();
        out.xpaths = {
            "/profile", "/", "/profile/alias-list", "/profile/policy-list", "/profile/system-parameters", "//alias",
            "//policy-list", "/profile/ike-policy-list/..", "/profile/alias-list/alias[name='Any-Trusted']",
            "/profile/alias-list/alias[name='Any-Trusted']/property/text()",
            "/profile/alias-list/alias[name='Any-Trusted']/name", "/profile/alias-list/alias[1]/name/text()",
            "/profile/policy-list|/profile/alias-list[false()]", "/profile/alias-list/alias[name='web-servers']",
            "/profile/namespace::*", "/profile/alias-list/namespace::xml", "", "[", "/profile/", "//", "..", ".",
            "/profile/abs-dnat-list", "/profile/system-parameters/transparent-mode",
            "/profile/system-parameters/modem", "/profile/abs-proxy-alarm", "/profile/endpoint-security",
            "/profile/auth-group-list/auth-group[name='PPTP-Users']", "/profile/@a", "count(/profile/*)",
            "'text'", "1 div 0", "/profile/alias-list/alias[name=concat('a',\"'\",'b')]", "/profile/*[last()]",
        };
        const std::string sets = channel_set("b", 1, 11, 1, "2.4") + channel_set("g", 1, 13, 1, "2.4") +
                                 channel_set("n", 36, 64, 4, "5L") + channel_set("a", 149, 165, 4, "5H") +
                                 channel_set("ax", 36, 40, 4, "5L") + channel_set("ac", 36, 48, 4, "5L");
        // Three sizes of specification: six channel sets, a single one and none.
        out.country_specs = {specification(sets), specification(channel_set("b", 1, 11, 1, "2.4")),
                             specification("")};
        return out;
    }();
    return c;
}

std::string mutate_xml(entropy &e, const std::string &text, const mutation_limits &limits) {
    std::string raw;
    // When raw_text answers true, its text is the result and the given text plays no part.
    if (e.raw_text(raw)) return raw;
    std::string out = text;
    if (e.chance(50)) {
        quiet_libxml quiet;
        // Entities are not substituted, since XML_PARSE_NOENT is absent, and XML_PARSE_NONET
        // forbids network access. A text that libxml2 rejects gives a null document and goes
        // straight to the byte edits.
        unique_doc doc(xmlReadMemory(out.data(), static_cast<int>(out.size()), nullptr, nullptr,
                                     XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
                       &xmlFreeDoc);
        if (doc) {
            for (uint32_t n = 1 + e.below(3); n > 0; --n) tree_edit(e, doc.get(), limits);
            // rfind with position 0 can only match at the very start, so this asks whether the
            // text began with a declaration, and the output then has one as well.
            out = serialise(doc.get(), out.rfind("<?xml", 0) == 0);
            // Returning here keeps the result as libxml2 wrote it. Otherwise the byte edits below
            // work on the edited tree's text, so both kinds of change can combine.
            if (e.chance(50)) return out;
        }
    }
    // One to three edits run one after another on the same string, each drawing its position in
    // what the previous one left.
    for (uint32_t n = 1 + e.below(3); n > 0; --n) byte_edit(e, out, limits);
    return out;
}

// Applies one kind of change to the expression, unless raw_text supplies the whole text. Either
// way the result passes the namespace check at the end.
std::string mutate_xpath(entropy &e, const std::string &xpath, const mutation_limits &limits) {
    std::string out;
    if (!e.raw_text(out)) {
        out = xpath;
        switch (e.below(9)) {
        case 0:
        case 1:
            if (limits.namespace_axis && e.one_in(6))
                out += kNamespaceSuffixes[e.below(sizeof kNamespaceSuffixes / sizeof *kNamespaceSuffixes)];
            else
                out += kXpathSuffixes[e.below(sizeof kXpathSuffixes / sizeof *kXpathSuffixes)];
            break;
        case 2:
            out += std::string("[") + kXpathPredicates[e.below(sizeof kXpathPredicates / sizeof *kXpathPredicates)] +
                   "]";
            break;
        case 3: {
            const std::vector<std::string> &fixed = corpus_get().xpaths;
            // Either joins the expression to one from the corpus as a union, or drops it and takes
            // the corpus expression alone.
            out = e.one_in(2) ? out + "|" + fixed[e.below(static_cast<uint32_t>(fixed.size()))]
                              : fixed[e.below(static_cast<uint32_t>(fixed.size()))];
            break;
        }
        case 4: {
            // The size passed to below leaves out the terminating zero, and the other inserted
            // characters start at 1, so this edit adds no zero byte. The erase clamps its position
            // because the drawn one may be just past the end.
            static const char chars[] = "[]()'\"/@:*|.=, -$";
            size_t at = e.below(static_cast<uint32_t>(out.size() + 1));
            if (e.one_in(3) && !out.empty())
                out.erase(std::min(at, out.size() - 1), 1);
            else
                out.insert(at, 1, e.one_in(4) ? static_cast<char>(1 + e.below(255)) : chars[e.below(sizeof chars - 1)]);
            break;
        }
        case 5:
            out = long_xpath(e, out);
            break;
        case 6: {
            static const char *const forms[] = {"(%s)[1]", "//%s", "%s/..", "count(%s)", "string(%s)", "%s | %s",
                                                "%s[1]/../*"};
            std::string form = forms[e.below(sizeof forms / sizeof *forms)];
            for (size_t at = form.find("%s"); at != std::string::npos; at = form.find("%s"))
                form.replace(at, 2, out);
            out = form;
            break;
        }
        case 7:
            // The count of 0 to 3 takes that many characters from the literal, so the result is
            // blank or empty.
            out = std::string(" \t\n", e.below(4));
            break;
        default: {  // another step name
            // Replaces what follows the last slash: /profile/alias-list can become
            // /profile/policy. An expression without a slash stays as it is.
            size_t slash = out.rfind('/');
            if (slash != std::string::npos)
                out = out.substr(0, slash + 1) + kNames[e.below(sizeof kNames / sizeof *kNames)];
            break;
        }
        }
    }
    // The finished text is checked, not just the suffix choice, because raw text and corpus
    // entries such as /profile/namespace::* can bring the axis in as well. The expression then
    // comes back as it was given.
    if (!limits.namespace_axis && out.find("namespace::") != std::string::npos) return xpath;
    return out;
}

// Rewrites about a third of the channel numbers in place. Without extreme, only these numbers
// change; with it, the values may be far out of range, and the text may also be replaced or passed
// through mutate_xml.
std::string mutate_country_spec(entropy &e, const std::string &spec, bool extreme) {
    // The ends of int are included because adding an increment to a channel there overflows:
    // INT_MAX plus 1 has no int value.
    static const int wild[] = {INT_MIN, INT_MIN + 1, -1, 0, 1, 255, 256, 1000, 50000000, INT_MAX - 1, INT_MAX};
    std::string out = spec;
    for (const char *tag : {"<first-channel>", "<last-channel>", "<increment>"}) {
        // The replaced digits lie after the tag, so the position stays valid although the text
        // changes length, and the search resumes one byte further on.
        for (size_t at = out.find(tag); at != std::string::npos; at = out.find(tag, at + 1)) {
            if (!e.one_in(3)) continue;
            size_t start = at + std::strlen(tag);
            size_t end = out.find('<', start);
            if (end == std::string::npos) break;
            int value;
            if (extreme)
                value = wild[e.below(sizeof wild / sizeof *wild)];
            else if (std::strcmp(tag, "<increment>") == 0)
                value = 1 + static_cast<int>(e.below(8));
            else
                value = 1 + static_cast<int>(e.below(255));
            // In <increment>4</increment> start points at the 4 and end at the next '<', so one
            // byte is replaced, whatever the length of the new number. First and last are drawn
            // independently, so last can fall below first.
            out.replace(start, end - start, std::to_string(value));
        }
    }
    // Channels within what a radio can use keep the rest of the text as it is.
    if (!extreme) return out;
    std::string raw;
    if (e.raw_text(raw)) return raw;
    if (e.one_in(3)) {
        // Uses default limits, as this function receives none from its caller.
        mutation_limits limits;
        return mutate_xml(e, out, limits);
    }
    return out;
}

// Writes the bytes as a C string literal. The limit counts bytes of input, so the output can be
// longer: one byte may take four characters as an escape.
std::string printable(const std::string &text, size_t max) {
    std::string out = "\"";
    size_t shown = std::min(text.size(), max);
    for (size_t i = 0; i < shown; ++i) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and would
        // count as below 0x20.
        unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default:
            if (c < 0x20 || c >= 0x7f) {
                // An escape such as \x1b takes four characters and a terminating zero, which fits
                // in the 8 bytes.
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02x", c);
                out += hex;
                // A following hex digit would join the escape in C.
                if (i + 1 < shown && std::isxdigit(static_cast<unsigned char>(text[i + 1]))) out += "\"\"";
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += "\"";
    // The note on the full size is a C comment, so a shortened literal can still be pasted into
    // source code.
    if (shown < text.size()) out += " /* ... " + std::to_string(text.size()) + " bytes */";
    return out;
}

// A null pointer gives NULL without quotes, which keeps it distinct from an empty string, shown as
// a pair of quotes.
std::string printable(const char *text, size_t max) { return text == nullptr ? "NULL" : printable(std::string(text), max); }

}  // namespace fuzz
