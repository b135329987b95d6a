/* Flat interface of the WS-Discovery client for hosts that bind a library by
   name. Probe and Resolve only send; what answers arrives later through the
   callbacks, on the client's listener threads.

   Threads: callbacks of one event never run at the same time; callbacks of
   different events may. A callback must not attach, detach or destroy on its
   own context (its event's registry is locked while it runs). When a detach
   or WSD_DestroyContext returns, that callback is not running and is never
   called again. The record and its texts are valid only during the call. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct WSD_Context WSD_Context;

typedef struct WSD_Message {
    const char* EndpointReference; /* each a zero-terminated 8-bit text or null */
    const char* Types;
    const char* Scopes;
    const char* XAddrs;
} WSD_Message;

typedef void (*WSD_EventCallback)(const WSD_Message* message);

/* Null when memory cannot be had; a context whose client could not be made is
   returned all the same and fails every call. */
WSD_Context* WSD_CreateContext(void);
void WSD_DestroyContext(WSD_Context* context);
void WSD_AttachHelloEventCallback(WSD_Context* context, WSD_EventCallback callback);
void WSD_DetachHelloEventCallback(WSD_Context* context);
void WSD_AttachByeEventCallback(WSD_Context* context, WSD_EventCallback callback);
void WSD_DetachByeEventCallback(WSD_Context* context);
void WSD_AttachProbeMatchEventCallback(WSD_Context* context, WSD_EventCallback callback);
void WSD_DetachProbeMatchEventCallback(WSD_Context* context);
void WSD_AttachResolveMatchEventCallback(WSD_Context* context, WSD_EventCallback callback);
void WSD_DetachResolveMatchEventCallback(WSD_Context* context);
/* 1 sent, 0 not sent (WSD_GetLastError tells why). */
int32_t WSD_Probe(WSD_Context* context, const char* types, const char* scopes);
int32_t WSD_Resolve(WSD_Context* context, const char* endpointReference);
/* A copy that the context keeps until its next WSD_GetLastError; null for an
   unusable context. */
const char* WSD_GetLastError(WSD_Context* context);

#ifdef __cplusplus
}
#endif
