// The driver's own libxml2 work stays silent, and leaves the process-wide
// handlers as it found them (they are part of what the checks compare).
#pragma once

#include <libxml/globals.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlversion.h>

namespace fuzz {

#if LIBXML_VERSION >= 21200
inline void quiet_structured(void *, const xmlError *) {}
#else
inline void quiet_structured(void *, xmlError *) {}
#endif
inline void quiet_generic(void *, const char *, ...) {}

class quiet_libxml {
public:
    quiet_libxml()
        : structured_(xmlStructuredError), structured_ctx_(xmlStructuredErrorContext),
          generic_(xmlGenericError), generic_ctx_(xmlGenericErrorContext) {
        xmlSetStructuredErrorFunc(nullptr, quiet_structured);
        xmlSetGenericErrorFunc(nullptr, quiet_generic);
    }
    ~quiet_libxml() {
        xmlSetStructuredErrorFunc(structured_ctx_, structured_);
        xmlSetGenericErrorFunc(generic_ctx_, generic_);
    }
    quiet_libxml(const quiet_libxml &) = delete;
    quiet_libxml &operator=(const quiet_libxml &) = delete;

private:
    xmlStructuredErrorFunc structured_;
    void *structured_ctx_;
    xmlGenericErrorFunc generic_;
    void *generic_ctx_;
};

}  // namespace fuzz
