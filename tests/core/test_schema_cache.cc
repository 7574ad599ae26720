// A schema compiled while an allocation fails is never kept: the edits after
// it are judged by a schema compiled whole.
#include <libxml/xmlmemory.h>

#include <cstdlib>
#include <cstring>

#include "abs_fixture.h"
#include "mgmtapi/core/write/schema_validation.h"

namespace {

// libxml2's allocator with its k-th call failing, while the scope lasts.
class failing_allocation {
public:
    explicit failing_allocation(long k) {
        calls_ = 0;
        fail_at_ = k;
        xmlMemGet(&free_, &malloc_, &realloc_, &strdup_);
        xmlMemSetup(std::free, counted_malloc, counted_realloc, counted_strdup);
    }
    ~failing_allocation() { xmlMemSetup(free_, malloc_, realloc_, strdup_); }
    failing_allocation(const failing_allocation &) = delete;
    failing_allocation &operator=(const failing_allocation &) = delete;

private:
    static bool fails() { return ++calls_ == fail_at_; }
    static void *counted_malloc(size_t size) { return fails() ? nullptr : std::malloc(size); }
    static void *counted_realloc(void *block, size_t size) { return fails() ? nullptr : std::realloc(block, size); }
    static char *counted_strdup(const char *text) { return fails() ? nullptr : strdup(text); }

    static inline long calls_ = 0;
    static inline long fail_at_ = 0;
    xmlFreeFunc free_ = nullptr;
    xmlMallocFunc malloc_ = nullptr;
    xmlReallocFunc realloc_ = nullptr;
    xmlStrdupFunc strdup_ = nullptr;
};

const char *const kSection = "/profile/system-parameters/dns-forwarding";
const char *const kForwarding =
    "<dns-forwarding><enabled>1</enabled><dns-domain-list><dns-domain><domain>mail.example.com</domain>"
    "<name-server><ip>10.0.1.53</ip></name-server></dns-domain></dns-domain-list></dns-forwarding>";

}  // namespace

class SchemaCacheTest : public AbsObjectTest {};

// Each allocation of a validation that reads the schema's files fails in
// turn (a document cut short there compiles into a schema that refuses valid
// values); the edit made next is accepted. The points around them are left
// out: libxml2 2.9.14 leaks its schema record when one of the first fails,
// and its schema compiler itself crashes at some of the later ones.
TEST_F(SchemaCacheTest, ASchemaCompiledUnderAFailedAllocationIsNotKept) {
    ASSERT_EQ(start(sample_text()), 0) << messages();
    ASSERT_EQ(mgmtapi_validate(0, kSection, kForwarding), MGMTAPI_OK) << messages();
    bool refused_under_failure = false;
    for (long k = 60; k <= 230; ++k) {
        SCOPED_TRACE("allocation " + std::to_string(k));
        schema_cache_enable(false);  // the next validation compiles afresh
        schema_cache_enable(true);
        {
            failing_allocation failing(k);
            refused_under_failure |= mgmtapi_validate(0, kSection, kForwarding) != MGMTAPI_OK;
        }
        ASSERT_EQ(mgmtapi_update(0, kSection, kForwarding), MGMTAPI_OK) << messages();
    }
    EXPECT_TRUE(refused_under_failure) << "no failed allocation reached the validation";
}
