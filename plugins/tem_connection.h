/* tem_connection.h: the contract between the program and a connection plug-in, a shared
 * library in the Connections/ folder beside the program that moves request and reply
 * blocks between the program and a CANopen manager module.
 *
 * Loading. The host reads the folder Connections/ and lists each library in a short-lived
 * process of its own (the program's helper zek_plugin_info), which loads it with dlopen by
 * its absolute path (never by bare name, never from any other folder), asks it for its
 * name and id and ends at once, running no exit handler of the plug-in. A library that
 * crashes there, or has not answered within 5 seconds (the process is then killed), is
 * passed over for the run. The selected plug-in is then loaded into the program for the
 * session: the host resolves every entry point below by name, calls TEM_InitConnection,
 * hands it its saved settings block (TEM_SetConnectionData) and its language
 * (TEM_SelectLanguage), and keeps it loaded until another plug-in is selected or the
 * program ends (TEM_ShutdownConnection, then dlclose once no part of the host holds it). A plug-in missing a required entry
 * point, or whose TEM_InitConnection returns false, is refused. Entry points have C linkage
 * and use only fixed-width types.
 *
 * Texts. Wide texts are UTF-16 in char16_t (never wchar_t, which is 4 bytes here); narrow
 * texts are UTF-8 (ids and paths).
 *
 * Threads. TEM_GetConnectionInfo runs in the listing's own process; the three calls of
 * the configuration page (TEM_ShowConnectionConfig, TEM_ResizeConnectionConfig,
 * TEM_HideConnectionConfig) run on the GUI thread, because the page's widgets live there,
 * and only while the user has the page open: they must return at once, since the host
 * cannot wait for them elsewhere. Every other entry point runs on the plug-in's own thread
 * of the host, one call at a time in the order made, TEM_SendData and TEM_ReceiveData
 * included (the host's workers hand their exchanges to that thread and wait for them), and
 * each call within a limit of 5 seconds (TEM_OpenConnection 30 seconds, the windows kept
 * alive meanwhile): TEM_InitConnection, TEM_SetConnectionData, TEM_SelectLanguage,
 * TEM_SetDebugFlags, TEM_OpenConnection, TEM_SendData, TEM_ReceiveData (each poll),
 * TEM_GetConnectionError, TEM_CloseConnection, TEM_GetConnectionData,
 * TEM_GetConnectionErrorString, TEM_ShutdownConnection, and TEM_UpdateConnection, which
 * the host queues once per tick (every 50 ms) while connected, when the one before has
 * returned, and never waits for. A plug-in that has not returned from a call within its
 * limit is passed over as broken for the rest of the run: the host goes offline, never
 * calls it again and never unloads it (its call may still run), so none of these may wait
 * on anything that can take longer, nor make windows. A slow reply is no such call: each
 * poll returns, with nothing while the reply is not there. Exchanges are indivisible: the
 * host sends a request and polls for its reply before it sends another, and may make
 * another call of the plug-in's thread (TEM_UpdateConnection, TEM_GetConnectionErrorString)
 * between two polls. The page's calls run concurrently with the plug-in's thread, so a
 * plug-in guards its state with a mutex of its own. When the connection closes (going
 * offline, another plug-in selected, the program's end) the host stops polling the exchange
 * in progress, then calls TEM_CloseConnection once the call in progress has returned, and
 * later TEM_ShutdownConnection. The last error is kept per thread (or atomically):
 * TEM_GetConnectionError, called right after a failed entry point on the same thread,
 * returns that thread's failure.
 *
 * Buffers. Every buffer belongs to the caller and is valid only during the call. A
 * plug-in never writes past the capacity it is given and never keeps a pointer it was
 * passed; the host checks every count the plug-in reports against the capacity it
 * offered and terminates the name and id that TEM_GetConnectionInfo fills.
 *
 * Errors. Codes are 32-bit numbers of the plug-in's choosing. The host shows its own text
 * for the codes it knows (its communication codes, for example 0x10000003 time-out,
 * 0x1000000D not connected, 0x1000001A settings not valid) and asks
 * TEM_GetConnectionErrorString for any other. Error strings are static and immutable;
 * the host copies them at once. A failed entry point
 * whose code is 0 (or a plug-in without TEM_GetConnectionError) is reported with the
 * host's own code for the call: failed to connect, to send, to receive, to show the page,
 * or settings not valid.
 */
#ifndef TEM_CONNECTION_H
#define TEM_CONNECTION_H

#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#include <uchar.h>
#endif

#if defined(__GNUC__)
#define TEM_EXPORT __attribute__((visibility("default")))
#else
#define TEM_EXPORT
#endif

/* Sizes of the fixed buffers the host passes. */
#define TEM_CONNECTION_NAME_CHARS 64   /* wide characters, terminator included */
#define TEM_CONNECTION_ID_CHARS 64     /* narrow characters, terminator included */
#define TEM_CONNECTION_DATA_MAX 65536u /* bytes of a settings block */

#ifdef __cplusplus
extern "C" {
#endif

/* Listing: fills the display name (up to 63 UTF-16 characters) and the id (up to 63
 * ASCII characters, compared exactly) into the host's zeroed buffers. Called right
 * after the listing's dlopen in a process of its own, before TEM_InitConnection and
 * without it: it may rely on nothing but its own library. A library that does not load or
 * lacks this entry point is not listed; one that crashes or does not return within 5
 * seconds is passed over (see Loading). */
TEM_EXPORT void TEM_GetConnectionInfo(char16_t name[TEM_CONNECTION_NAME_CHARS],
                                      char id[TEM_CONNECTION_ID_CHARS]);

/* Required. Prepares the plug-in after the session's dlopen; false refuses it (the host
 * unloads it without calling TEM_ShutdownConnection). The plug-in's thread (see Threads). */
TEM_EXPORT bool TEM_InitConnection(void);

/* Required. Releases everything: an open connection is closed first by the host and a
 * shown configuration page hidden; the plug-in's thread makes no other call. No entry
 * point but TEM_GetConnectionInfo follows it before dlclose, which comes once no part of
 * the host holds the library any more. The plug-in's thread. */
TEM_EXPORT void TEM_ShutdownConnection(void);

/* Required. Opens the connection to the module; the argument is always 0. Returns a
 * handle that is never 0, or 0 on failure with the last error set. The plug-in's thread,
 * within 30 seconds. */
TEM_EXPORT uint32_t TEM_OpenConnection(uint32_t zero);

/* Required. Closes the connection of the handle; an unknown handle is ignored. A reply
 * still unread is dropped. The host polls no more for it by then. The plug-in's thread. */
TEM_EXPORT void TEM_CloseConnection(uint32_t handle);

/* Required. Sends one request block of len bytes (1 to 65536). true means the whole block
 * was taken and one reply will follow (or the reply time-out). Any reply of an earlier
 * request that was not read, or read only in part, is discarded first, so a reply that
 * comes after its time-out is never taken for the next one. The plug-in's thread, one
 * exchange at a time. */
TEM_EXPORT bool TEM_SendData(uint32_t handle, const uint8_t* data, uint32_t len);

/* Required. Polls for the reply of the last request. In: *count = the capacity of buf.
 * Out: *count = the bytes delivered, 0 while the reply is still in flight. A delivery is
 * one whole reply (the host takes the first non-empty delivery as the reply), never
 * more than the capacity. Each poll may block briefly (a few milliseconds, on a
 * condition variable rather than spinning) so the host's loop never takes a whole core;
 * after a poll that comes back empty at once the host pauses about a millisecond.
 * Returns false once the plug-in's own reply time-out has passed since the send (the
 * host has none of its own), for a reply larger than the capacity, and when no request
 * is outstanding. The plug-in's thread, one exchange at a time; each poll within the call
 * limit (a poll that blocks longer passes the plug-in over). */
TEM_EXPORT bool TEM_ReceiveData(uint32_t handle, uint8_t* buf, uint32_t* count);

/* Optional. The error code of the calling thread's last failed entry point. */
TEM_EXPORT uint32_t TEM_GetConnectionError(void);

/* Optional. A static UTF-16 text for a code of this plug-in, null when it has none. The
 * host copies it (at most 255 characters). The plug-in's thread. */
TEM_EXPORT const char16_t* TEM_GetConnectionErrorString(uint32_t code);

/* Required. Shows the plug-in's configuration page inside the host's page area. parent is
 * the host's page widget, a QWidget* of the process's Qt; the plug-in creates its own
 * widgets as children of it, fills its whole area and deletes them in
 * TEM_HideConnectionConfig. Changes made on the page are part of the next
 * TEM_GetConnectionData. false (with the last error) when the page cannot be shown. GUI
 * thread. */
TEM_EXPORT bool TEM_ShowConnectionConfig(void* parent);

/* Required. The page area changed size: lay the page out again. Called on every resize of
 * a host window while the page is shown. GUI thread. */
TEM_EXPORT void TEM_ResizeConnectionConfig(void);

/* Required. Deletes the page's widgets; called before the host destroys the page area.
 * Harmless when no page is shown. GUI thread. */
TEM_EXPORT void TEM_HideConnectionConfig(void);

/* Required. Writes the plug-in's settings block into buf. In: *size = the capacity
 * (TEM_CONNECTION_DATA_MAX). Out: *size = the block's size, never above the capacity.
 * The block is opaque to the host, which stores it per plug-in id in its settings file.
 * false, or a size above the capacity, keeps the block stored before. The plug-in's
 * thread. */
TEM_EXPORT bool TEM_GetConnectionData(uint8_t* buf, uint32_t* size);

/* Required. Takes a settings block saved earlier (1 to TEM_CONNECTION_DATA_MAX bytes). It
 * comes from the user's settings file and may be damaged or from another version: the
 * plug-in checks every byte of it; false (with the last error) keeps the settings it had.
 * The plug-in's thread. */
TEM_EXPORT bool TEM_SetConnectionData(const uint8_t* data, uint32_t size);

/* Required. Once per host tick, on the plug-in's thread, concurrently with a worker's
 * exchange: the plug-in's periodic work. Must return quickly; it is skipped while the one
 * before has not returned. */
TEM_EXPORT void TEM_UpdateConnection(void);

/* Optional. The user's language as a Windows language id (1033 English); called after
 * loading and after every change. The plug-in's thread. */
TEM_EXPORT void TEM_SelectLanguage(uint32_t languageId);

/* Optional. Switches the plug-in's own diagnostic log on (flags not 0) into the UTF-8 file
 * path (valid during the call only), or off (flags 0). The host passes 6 when the program
 * was started with /COMLOG. The plug-in's thread, right after loading. A log that cannot
 * be kept sets the last error (TEM_GetConnectionError), which the host reads right after
 * the call on the same thread and writes with the path into its info log; a plug-in sets
 * it to 0 when the log is on or off as asked (the host ignores an error left unchanged
 * from an earlier call). */
TEM_EXPORT void TEM_SetDebugFlags(uint32_t flags, const char* path);

/* The host also resolves TEM_SendDataAddr, an older form of TEM_SendData that it never
 * calls; exporting either send entry point satisfies the requirement. New plug-ins
 * export TEM_SendData. */

/* The entry points' types, for the host's table. */
typedef void (*TEM_GetConnectionInfoFn)(char16_t*, char*);
typedef bool (*TEM_InitConnectionFn)(void);
typedef void (*TEM_ShutdownConnectionFn)(void);
typedef uint32_t (*TEM_OpenConnectionFn)(uint32_t);
typedef void (*TEM_CloseConnectionFn)(uint32_t);
typedef bool (*TEM_SendDataFn)(uint32_t, const uint8_t*, uint32_t);
typedef bool (*TEM_ReceiveDataFn)(uint32_t, uint8_t*, uint32_t*);
typedef uint32_t (*TEM_GetConnectionErrorFn)(void);
typedef const char16_t* (*TEM_GetConnectionErrorStringFn)(uint32_t);
typedef bool (*TEM_ShowConnectionConfigFn)(void*);
typedef void (*TEM_ResizeConnectionConfigFn)(void);
typedef void (*TEM_HideConnectionConfigFn)(void);
typedef bool (*TEM_GetConnectionDataFn)(uint8_t*, uint32_t*);
typedef bool (*TEM_SetConnectionDataFn)(const uint8_t*, uint32_t);
typedef void (*TEM_UpdateConnectionFn)(void);
typedef void (*TEM_SelectLanguageFn)(uint32_t);
typedef void (*TEM_SetDebugFlagsFn)(uint32_t, const char*);

#ifdef __cplusplus
}
#endif

#endif /* TEM_CONNECTION_H */
