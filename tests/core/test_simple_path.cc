// The walk that answers plain paths selects exactly what libxml2's XPath
// engine selects.
#include "mgmtapi/core/read/simple_path.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Node pointers are copied in the order the set holds them and still belong to the document. A
// null result and a result without a node set both give an empty vector, just as an empty
// selection does, so a caller that must tell null from empty has to check the pointer itself.
std::vector<xmlNodePtr> nodes_of(xmlXPathObjectPtr result) {
    std::vector<xmlNodePtr> out;
    if (result != nullptr && result->nodesetval != nullptr)
        for (int i = 0; i < result->nodesetval->nodeNr; ++i) out.push_back(result->nodesetval->nodeTab[i]);
    return out;
}

// `path` is a plain path, and its walk selects what the engine does.
void expect_as_engine(xmlDocPtr doc, xmlXPathContextPtr context, const char *path) {
    // Null from the walk means that it declined the path, which nodes_of would turn into an empty
    // selection, so this is asserted before the engine runs. A failed assertion returns from this
    // helper and not from the test, so a caller's loop goes on to its next path.
    xmlXPathObjectPtr fast = simple_path_select(doc, path, context);
    ASSERT_NE(fast, nullptr) << path << " is a plain path";
    xmlXPathObjectPtr engine = xmlXPathEvalExpression(BAD_CAST path, context);
    // Comparing vectors of pointers checks identity and order: an equal-looking node from another
    // place in the document fails, and so do the right nodes in the wrong order.
    EXPECT_EQ(nodes_of(fast), nodes_of(engine)) << path;
    // xmlXPathFreeObject releases the result and its node set but not the tree nodes, so the
    // document stays whole for the next path.
    xmlXPathFreeObject(fast);
    xmlXPathFreeObject(engine);
}

TEST(SimplePath, SelectsWhatTheXPathEngineSelects) {
    // The d values differ so that they tell the aliases apart. For name='web' the match is 1, 2
    // (one of two names is enough), 3 (CDATA and text join), 4 (a comment adds nothing) and 9 (a
    // second alias-list). Alias 5 fails on its leading space, and alias 6 because an unprefixed
    // name in XPath does not match an element in a namespace.
    const char *config =
        "<profile><alias-list>"
        "<alias><name>web</name><d>1</d></alias>"
        "<alias><name>web</name><name>other</name><d>2</d></alias>"
        "<alias><name><![CDATA[w]]>eb</name><d>3</d></alias>"
        "<alias><name>web<!--c--></name><d>4</d></alias>"
        "<alias><name> web</name><d>5</d></alias>"
        "<alias xmlns='urn:x'><name>web</name><d>6</d></alias>"
        "<alias><name/><d>7</d></alias>"
        "<alias><name>it's</name><d>8</d></alias>"
        "</alias-list><alias-list><alias><name>web</name><d>9</d></alias></alias-list></profile>";
    // With no parser options set, CDATA stays a node of its own, so the name of alias 3 has two
    // children, "w" and "eb". A walk that looked at the first child alone would miss it.
    xmlDocPtr doc = xmlReadMemory(config, static_cast<int>(std::strlen(config)), nullptr, nullptr, 0);
    ASSERT_NE(doc, nullptr);
    xmlXPathContextPtr context = xmlXPathNewContext(doc);
    // These must all get a non-null answer, even where nothing matches, as with /profile/none.
    // Some show scope and precedence: the test on ../alias/name="it's" drops alias 9, whose own
    // list has no such name, and [name='web' and d=1 or d=2] groups as (name and d=1) or d=2,
    // giving aliases 1 and 2.
    const char *paths[] = {
        "/profile/alias-list/alias[name='web']/d", "/profile/alias-list/alias[name=\"web\"]",
        "/profile/alias-list/alias[name = 'web']/d", "/profile/alias-list/alias[ name='web' ]",
        "/profile/alias-list/alias[name =\n'web' and d=2]",
        "/profile/alias-list/alias[name='']/d",    "/profile/alias-list/alias[name=\"it's\"]/d",
        "/profile/alias-list/alias/name",          "/profile",
        "/profile/alias-list",                     "/other/alias-list",
        "/profile/alias-list[name='x']",           "/profile/none",
        // A name test followed by a test of each item.
        "/profile/alias-list/alias[name='web' and d=2]", "/profile/alias-list/alias[name='web' and d != 2]/d",
        "/profile/alias-list/alias[name='web' and not(name='other')]",
        "/profile/alias-list/alias[name='web' and (d=1 or d=9)]",
        "/profile/alias-list/alias[name='web' and ../alias/name=\"it's\"]",
        // Any other predicate, on one step or several.
        "/profile/alias-list/alias[d=2 or d=8]/name", "/profile/alias-list/alias[name='web']/d[.=1]",
        "/profile/alias-list/alias[name]/d[. > 3]", "/profile/alias-list/alias[not(d)]",
        "/profile[alias-list]/alias-list/alias[starts-with(name, 'w')]/d",
        "/profile/alias-list/alias[name='web']/name[. = 'other' or . = 'web']",
        "/profile/alias-list/alias[name='web' and d=1 or d=2]", "/profile/alias-list/alias[name=concat('w','eb')]",
        // A last text() step: text and CDATA children, around comments, none of an empty element.
        "/profile/alias-list/alias/name/text()", "/profile/alias-list/alias[name='web']/d/text()",
        "/profile/alias-list/alias[d=3]/name/text()", "/profile/alias-list/alias[d=7]/name/text()",
    };
    for (const char *path : paths) expect_as_engine(doc, context, path);
    // The same path succeeds in the list above, where a context is passed, so null here comes from
    // leaving the context out and not from the path.
    EXPECT_EQ(simple_path_select(doc, "/profile/alias-list/alias[name='web' and d=2]"), nullptr)
        << "the rest of a predicate needs a context";
    // Null here means declined, not empty. Several of these depend on position, some without
    // showing it: XPath compares a numeric predicate such as [count(d)] with the item's position.
    // The rest hold a nested predicate, a variable, broken syntax, a wildcard, a // or parent
    // step, a step after text(), text() at the root, or a relative path.
    for (const char *other : {"//alias", "/profile/alias-list/alias[1]",
                              "/profile/alias-list/alias[name='a' and position()=1]",
                              "/profile/alias-list/alias[name='a' and last()]",
                              "/profile/alias-list/alias[name='a' and d[2]]",
                              "/profile/alias-list/alias[name='a' and ../alias[d=1]]",
                              "/profile/alias-list/alias[d][2]", "/profile/alias-list/alias[count(d)]",
                              "/profile/alias-list/alias[d=1]/d[last()]", "/profile/alias-list/alias[$v]",
                              "/profile/alias-list/alias[name='a' and d=(]",
                              "/profile/alias-list/*",
                              "/profile/alias-list/alias/text()/x", "/profile/text()/..", "/text()",
                              "/profile/alias-list/..", "profile"})
        EXPECT_EQ(simple_path_select(doc, other, context), nullptr) << other << " goes to the engine";
    // The context refers to the document, so it is released first.
    xmlXPathFreeContext(context);
    xmlFreeDoc(doc);
}

// A text node left without its content (a copy libxml2 could not make)
// reads as the empty string, as the engine reads it.
TEST(SimplePath, ATextWithoutContentReadsAsTheEngineReadsIt) {
    const char *config = "<profile><alias-list><alias><name/><d>1</d></alias><alias><name>web</name><d>2</d></alias>"
                         "</alias-list></profile>";
    xmlDocPtr doc = xmlReadMemory(config, static_cast<int>(std::strlen(config)), nullptr, nullptr, 0);
    ASSERT_NE(doc, nullptr);
    // The chain goes profile, alias-list, first alias, name. It relies on the markup having no
    // whitespace between tags, since a blank text node would otherwise be the first child.
    xmlNodePtr name = xmlDocGetRootElement(doc)->children->children->children;
    xmlNodePtr empty = xmlNewDocText(doc, nullptr);
    ASSERT_NE(empty, nullptr);
    ASSERT_EQ(empty->content, nullptr);
    // The name element is empty, so there is no neighbouring text for libxml2 to merge the new
    // node into, and it stays in the tree with its null content. The tree owns it from here, and
    // xmlFreeDoc releases it.
    xmlAddChild(name, empty);
    xmlXPathContextPtr context = xmlXPathNewContext(doc);
    // The first path should find the alias with d 1 through the null content, the second the one
    // with d 2, and the third nothing.
    for (const char *path : {"/profile/alias-list/alias[name='']/d", "/profile/alias-list/alias[name='web']/d",
                             "/profile/alias-list/alias[name='x']/d"})
        expect_as_engine(doc, context, path);
    xmlXPathFreeContext(context);
    xmlFreeDoc(doc);
}

// A test of a child against a whole number reads each child's string value
// as a number, as the engine compares a node-set with a number.
TEST(SimplePath, ChildrenComparedWithANumberAsTheEngineComparesThem) {
    // With d=2, items 1 to 4 match because " 2 ", "2.0" and "02" all read as 2, and so do 7, 8 and
    // 15, whose string value is "2" through CDATA, a nested element or beside a comment. Item 11
    // matches by its second d. Items 9 and 10 read as NaN, so the empty d of item 10 does not
    // equal 0 either, while the "-0" of item 14 does.
    const char *config =
        "<profile><list>"
        "<item><n>1</n><d>2</d></item><item><n>2</n><d> 2 </d></item><item><n>3</n><d>2.0</d></item>"
        "<item><n>4</n><d>02</d></item><item><n>5</n><d>+2</d></item><item><n>6</n><d>2e0</d></item>"
        "<item><n>7</n><d><![CDATA[2]]></d></item><item><n>8</n><d><x>2</x></d></item>"
        "<item><n>9</n><d>two</d></item><item><n>10</n><d/></item><item><n>11</n><d>3</d><d>2</d></item>"
        "<item><n>12</n><d xmlns='urn:x'>2</d></item><item><n>13</n><e>2</e></item>"
        "<item><n>14</n><d>-0</d><d>123456789</d></item><item><n>15</n><d>2<!--c--></d></item>"
        "</list></profile>";
    xmlDocPtr doc = xmlReadMemory(config, static_cast<int>(std::strlen(config)), nullptr, nullptr, 0);
    ASSERT_NE(doc, nullptr);
    xmlXPathContextPtr context = xmlXPathNewContext(doc);
    // Item 11 satisfies both d=2 and d!=2, since one fitting child is enough for either, and item
    // 13 satisfies neither, having no d. The quoted '2' compares strings, so it leaves out " 2 ",
    // "2.0" and "02", which the number 2 accepts.
    const char *paths[] = {
        "/profile/list/item[d=2]/n",         "/profile/list/item[d = 2]/n",   "/profile/list/item[ d=02 ]/n",
        "/profile/list/item[d=0]/n",         "/profile/list/item[d=123456789]/n", "/profile/list/item[e=2]/n",
        "/profile/list/item[d=3]/n",         "/profile/list/item[d=2.0]/n",   "/profile/list/item[d=-2]/n",
        "/profile/list/item[d!=2]/n",        "/profile/list/item[d=2 and n=11]/n", "/profile/list/item[2=d]/n",
        "/profile/list/item[d='2']/n",       "/profile/list/item[d=1234567890]/n",
    };
    for (const char *path : paths) expect_as_engine(doc, context, path);
    xmlXPathFreeContext(context);
    xmlFreeDoc(doc);
}

// A test of child paths against literals or whole numbers, or of their
// presence, alone or joined by "and", holds where any element at the path's
// end has the literal as its string value (reads as the number, is there),
// as the engine compares a node-set with a string or a number.
TEST(SimplePath, ChildPathsComparedWithALiteralAsTheEngineComparesThem) {
    // For m/u='a' the items are 1, 2 (the last u of its second m), 3, 4 and 7 (text nested in v).
    // Item 5 fails because its u or its m is in a namespace. Item 4 also joins "Pro" and "xy" into
    // Proxy, and "0" and "1" around a comment into 01, so m/k=1 holds there.
    const char *config =
        "<profile><list>"
        "<item><n>1</n><m><u>a</u><k>1</k></m><on>true</on><f>Proxy</f><t>7</t></item>"
        "<item><n>2</n><m><u>b</u></m><m><u>c</u><u>a</u></m><on>true</on><f>Deny</f><t> 7 </t></item>"
        "<item><n>3</n><m><u><![CDATA[a]]></u></m><on>false</on><f>Proxy</f><t>7.0</t><t>x</t></item>"
        "<item><n>4</n><m><u>a<!--c--></u></m><on>true</on><f>Pro<x>xy</x></f><t><![CDATA[7]]></t><m><k>0<!--c-->1</k></m></item>"
        "<item><n>5</n><m><u xmlns='urn:x'>a</u></m><m xmlns='urn:x'><u>a</u></m><on> true</on></item>"
        "<item><n>6</n><m><u/></m><m/><on/><and>x</and><a.b-c>y</a.b-c></item>"
        "<item><n>7</n><m><u><v>a</v></u></m><on>true</on><f>Proxy</f><f>Deny</f><t/><t>8</t></item>"
        "</list></profile>";
    xmlDocPtr doc = xmlReadMemory(config, static_cast<int>(std::strlen(config)), nullptr, nullptr, 0);
    ASSERT_NE(doc, nullptr);
    xmlXPathContextPtr context = xmlXPathNewContext(doc);
    // Negation has two forms with different answers: m/u!='a' gives items 2 and 6, which have some
    // other u, while not(m/u='a') gives 5 and 6. In [and and a.b-c] the first "and" is an element
    // name and the second the operator, and a.b-c is a single name; item 6 has both elements.
    const char *paths[] = {
        "/profile/list/item[m/u='a']/n",           "/profile/list/item[m/u=\"a\"]/n",
        "/profile/list/item[m/u = 'c']/n",         "/profile/list/item[m/u='']/n",
        "/profile/list/item[m/u/v='a']/n",         "/profile/list/item[m='a']/n",
        "/profile/list/item[m/x='a']/n",           "/profile/list/item[f='Proxy']/n",
        "/profile/list/item[(on='true' and f='Proxy')]/n",
        "/profile/list/item[on='true' and f='Proxy']/n",
        "/profile/list/item[ ( on = 'true'\nand m/u='a' and f=\"Deny\" ) ]/n",
        "/profile/list/item[on='true'and f='Deny']/n", "/profile/list/item[and='x']/n",
        "/profile/list/item[a.b-c='y' and m/u='']/n", "/profile/list/item[n='4' and m/u='a']/f",
        "/profile/list/item[on='true' or f='Proxy']/n", "/profile/list/item[(on='true') and (f='Proxy')]/n",
        "/profile/list/item[(on='true' and f='Proxy') or n='6']/n", "/profile/list/item[m/u!='a']/n",
        "/profile/list/item[not(m/u='a')]/n",       "/profile/list/item[m/u='a' and n=2]/n",
        "/profile/list/item[on='true' and f]/n",    "/profile/list/item[./on='true']/n",
        "/profile/list/item[m//u='a']/n",           "/profile/list/item[m/u='a']/m[u='a']/u",
        "/profile/list/item[t=7 and f='Proxy']/n",  "/profile/list/item[(t = 7 and m/u='a')]/n",
        "/profile/list/item[m/k=1]/n",              "/profile/list/item[f='Proxy' and t=07]/n",
        "/profile/list/item[t=8 and on='true' and f='Deny']/n", "/profile/list/item[t=0 and n='7']/n",
        "/profile/list/item[t=7.5 and f='Proxy']/n", "/profile/list/item[t=1234567890 and n='1']/n",
        "/profile/list/item[t=7e and n='1']/n",     "/profile/list/item[m/k=1 and t='7']/n",
        "/profile/list/item[m/k]/n",                "/profile/list/item[t and m/u='a']/n",
        "/profile/list/item[(on='true' and m/k)]/n", "/profile/list/item[m/u/v]/n",
        "/profile/list/item[and and a.b-c]/n",      "/profile/list/item[x]/n",
        "/profile/list/item[m/k or x]/n",
    };
    for (const char *path : paths) expect_as_engine(doc, context, path);
    xmlXPathFreeContext(context);
    xmlFreeDoc(doc);
}

}  // namespace
