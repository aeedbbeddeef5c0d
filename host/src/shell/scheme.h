// The korvu:// scheme: the embedded interface files under korvu://localhost/,
// the command bridge under korvu://localhost/ipc/<command>, and the library's
// thumbnails under korvu://localhost/thumbs/<customer>/<file> (thumb_files.h).
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

namespace korvu::shell {

class Bridge;

inline constexpr const char* kOrigin = "korvu://localhost";
inline constexpr const char* kStartPage = "korvu://localhost/index.html";
inline constexpr const char* kThumbsBase = "korvu://localhost/thumbs/";

// Registers the scheme on the context as secure and CORS-enabled (so fetch
// works from the page with bodies and custom headers), routing commands to
// `bridge`, which must outlive the context's use of the scheme.
void registerScheme(WebKitWebContext* context, Bridge& bridge);

// Finishes a scheme request with the given status, content type and body.
void respond(WebKitURISchemeRequest* request, int status, const char* contentType, std::string&& body);

}  // namespace korvu::shell
