// Composition of every request the client sends: a template's request line,
// the Host header, optional Basic credentials and the fixed header lines.
#pragma once
#include <cstddef>
#include <string>

#include "core/pass_state.h"
#include "core/records.h"

// Room of every request buffer; a composed request is cut at 1023 bytes.
constexpr size_t RequestBufferSize = 1024;

// Replaces every occurrence of placeholder in text (a buffer of size bytes)
// by value, left to right; an inserted value is not searched again. The
// result is cut at 1023 bytes (or size - 1 when smaller). Returns text.
char* ExpandPlaceholder(char* text, size_t size, const char* placeholder, const char* value);
template <size_t N>
char* ExpandPlaceholder(char (&text)[N], const char* placeholder, const char* value) {
    return ExpandPlaceholder(text, N, placeholder, value);
}

const char* OnOffText(int32_t flag);
const char* YesNoText(int32_t flag);
// Standard base64 of the bytes of text, each taken as an unsigned octet.
std::string EncodeBase64(const char* text);

// host should be the table's (or EndpointHost's) own pointer, so that a moved
// port shows up in the Host header and in the proxy form.
char* ComposePlainRequest(const char* host, const char* requestTemplate,
                          char (&buffer)[RequestBufferSize]);
// The update request, or the offline request when kind is Offline. An account
// without a domain, or a system without the asked-for template, gives the
// empty text (nothing to send).
char* ComposeUpdateRequest(const Account& account, PassKind kind, char (&buffer)[RequestBufferSize]);
