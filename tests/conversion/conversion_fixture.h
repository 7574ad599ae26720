// Conversions of small configurations through mgmtapi_conversion_main: the
// source written to a file, the destination read back as a document.
#pragma once

#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

#include "../core/core_fixture.h"

// A file name of this test alone: ctest runs tests as parallel processes.
inline std::string conversion_temp_path(const char *role) {
    const auto *test = ::testing::UnitTest::GetInstance()->current_test_info();
    return ::testing::TempDir() + "conversion-" + role + "-" + test->test_suite_name() + "." + test->name() + "-" +
           std::to_string(::getpid()) + ".xml";
}

// The whole content of a file; empty when it cannot be read.
inline std::string file_text(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The document of a text without its blank text nodes, written again
// indented: two files that differ only in their layout give the same text,
// and a difference shows line by line.
inline std::string layout_free(const std::string &text) {
    xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOBLANKS);
    if (doc == nullptr) return "<unparsed>";
    xmlChar *out = nullptr;
    int size = 0;
    xmlDocDumpFormatMemory(doc, &out, &size, 1);
    std::string result = out != nullptr ? std::string(reinterpret_cast<const char *>(out), size) : "";
    xmlFree(out);
    xmlFreeDoc(doc);
    return result;
}

// The sections that release steps up to 12.0.0 cannot run without (an
// appliance's file holds them), for cases about the driver.
inline const std::string kSectionsStepsNeed =
    "<auth-domain-list><auth-domain><name>Kelbryn-DB</name><type>0</type></auth-domain></auth-domain-list>"
    "<system-parameters><blocked-ip-exception-list/></system-parameters>";

class ConversionTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        source_ = conversion_temp_path("source");
        destination_ = conversion_temp_path("destination");
        std::remove(destination_.c_str());
    }
    void TearDown() override {
        release();
        if (converted_ != nullptr) xmlFreeDoc(converted_);
        std::remove(source_.c_str());
        std::remove(destination_.c_str());
        CoreTest::TearDown();
    }

    // Writes "<profile><for-version>release</for-version>body</profile>" as
    // the source ("" leaves the release out).
    void write_source(const std::string &release, const std::string &body) {
        std::ofstream(source_) << "<profile>" << (release.empty() ? "" : "<for-version>" + release + "</for-version>")
                               << body << "</profile>";
    }
    // Converts the source to `target` (the destination read back into
    // converted_ when written); the driver's result.
    int convert(const char *target, const char *model = nullptr, bool to_file = true) {
        release();
        if (converted_ != nullptr) xmlFreeDoc(converted_);
        converted_ = nullptr;
        std::remove(destination_.c_str());  // what a failed conversion leaves is nothing
        request_ = conversion_request{};
        request_.source_path = source_.c_str();
        request_.destination_path = to_file ? destination_.c_str() : nullptr;
        request_.target_version = target;
        request_.model = model;
        const int result = mgmtapi_conversion_main(7, &request_);
        if (std::ifstream(destination_).good()) converted_ = xmlReadFile(destination_.c_str(), nullptr, XML_PARSE_NONET);
        return result;
    }
    // Converts `body` of release `from` to `to`; the driver's result.
    int convert_body(const std::string &from, const std::string &body, const char *to, const char *model = nullptr) {
        write_source(from, body);
        return convert(to, model);
    }

    // The number of nodes an XPath selects in the converted file (-1 when
    // nothing was written).
    int converted_count(const std::string &xpath) {
        if (converted_ == nullptr) return -1;
        xmlXPathContextPtr context = xmlXPathNewContext(converted_);
        xmlXPathObjectPtr found = xmlXPathEvalExpression(BAD_CAST xpath.c_str(), context);
        const int n = found != nullptr && found->nodesetval != nullptr ? found->nodesetval->nodeNr : 0;
        xmlXPathFreeObject(found);
        xmlXPathFreeContext(context);
        return n;
    }
    // The string value of the first node the XPath selects ("<none>").
    std::string converted_text(const std::string &xpath) {
        if (converted_ == nullptr) return "<none>";
        xmlXPathContextPtr context = xmlXPathNewContext(converted_);
        xmlXPathObjectPtr found = xmlXPathEvalExpression(BAD_CAST ("string(" + xpath + ")").c_str(), context);
        std::string out = found != nullptr && found->stringval != nullptr
                              ? reinterpret_cast<const char *>(found->stringval)
                              : "<none>";
        if (converted_count(xpath) == 0) out = "<none>";
        xmlXPathFreeObject(found);
        xmlXPathFreeContext(context);
        return out;
    }
    std::string error_text() const { return request_.error_text ? request_.error_text : "<none>"; }
    std::string info_text() const { return request_.info_text ? request_.info_text : "<none>"; }

    void release() {
        mgmtapi_free(request_.error_text);
        mgmtapi_free(request_.info_text);
        mgmtapi_free(request_.new_domain_name);
        request_ = conversion_request{};
    }

    std::string source_, destination_;
    conversion_request request_{};
    xmlDocPtr converted_ = nullptr;
};
