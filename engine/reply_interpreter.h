// Reading an update service's reply: the HTTP status, a DynDNS-style return
// code or a page's fixed phrases, and what each means for the account.
#pragma once
#include <cstdint>

#include "core/records.h"

// Results besides 0 (success), -1 (rejected or unrecognised), -2 (no header
// end) and -3 (asked to wait).
constexpr int32_t DonatorResult = -4;

// Counts "!donator" answers after the offline command; the box shows for
// every other one.
extern int32_t DonatorNoticeToggle;

int HttpStatusCode(const char* reply);
// Decodes a chunked body in place and returns it.
char* DecodeChunkedBody(char* body);
int32_t InterpretReturnCode(Account& account, char* reply);
int32_t InterpretPageReply(Account& account, const char* reply);
void SetAccountStatus(Account& account, const char* text);
// Closes the notice boxes of earlier steps that are still open (only this
// process's own); they are gone when it returns.
void CloseNoticeBoxes();

// The delay a wait answer asks for, in ms; the line begins with "w".
uint32_t WaitRequestDelay(const char* line);

// The settings windows follow the engine through the front end
// (core/front_end.h): a pass's copy stands for the record it was taken from
// (see PassCopy).
