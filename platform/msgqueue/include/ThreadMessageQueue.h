// Thread message queues, registered messages, message-only windows and thread
// timers with the calls and rules of the Windows message loop, in-process.
//
// A thread gets its queue on its first PeekMessageA/GetMessageA/SetTimer call
// and loses it when it ends; posting to a thread without a queue fails. Posted
// messages come out in order; WM_TIMER messages are made only when no posted
// message (within the filter) waits, at most one per timer and retrieval.
#pragma once

#include <chrono>
#include <cstdint>

// One shared library per process holds the queues; only these calls leave it.
#define ORLAN_MSGQUEUE_API __attribute__((visibility("default")))

typedef std::uint32_t DWORD;
typedef unsigned int UINT;
typedef int BOOL;
typedef std::uintptr_t UINT_PTR;
typedef std::uintptr_t WPARAM;
typedef std::intptr_t LPARAM;
typedef std::intptr_t LRESULT;

struct HWND__;
typedef HWND__* HWND;

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time; // milliseconds of the timer clock when the message was made
};

typedef LRESULT (*WNDPROC)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
typedef void (*TIMERPROC)(HWND window, UINT message, UINT_PTR id, DWORD time);

#define WM_NULL 0x0000u
#define WM_QUIT 0x0012u
#define WM_TIMER 0x0113u
#define WM_USER 0x0400u
#define PM_NOREMOVE 0x0000u
#define PM_REMOVE 0x0001u
#define USER_TIMER_MINIMUM 0x0000000Au
#define USER_TIMER_MAXIMUM 0x7FFFFFFFu

// Non-zero, unique for the life of the process (ids are not reused).
ORLAN_MSGQUEUE_API DWORD GetCurrentThreadId();

// The same id (0xC000-0xFFFF) for the same name, compared without regard to
// ASCII case; 0 for an empty name or when all ids are taken.
ORLAN_MSGQUEUE_API UINT RegisterWindowMessageA(const char* name);

// A null window takes every message of the calling thread; a filter of 0, 0
// takes every message id. WM_QUIT passes any filter.
ORLAN_MSGQUEUE_API BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT remove);
// Blocks until a message is there; 0 for WM_QUIT, -1 for an unknown window.
ORLAN_MSGQUEUE_API BOOL GetMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax);
// FALSE when the thread has no queue or its queue holds 10000 messages.
ORLAN_MSGQUEUE_API BOOL PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
ORLAN_MSGQUEUE_API BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// No keyboard input here: nothing to translate, always FALSE.
ORLAN_MSGQUEUE_API BOOL TranslateMessage(const MSG* msg);
// Calls the window procedure of msg's window; 0 for thread messages.
ORLAN_MSGQUEUE_API LRESULT DispatchMessageA(const MSG* msg);

// Thread timers only (window null, procedure null): a new id is chosen unless
// id names a timer of this thread, which is then re-armed. The elapse is held
// to USER_TIMER_MINIMUM..USER_TIMER_MAXIMUM. Returns 0 when refused.
ORLAN_MSGQUEUE_API UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC procedure);
ORLAN_MSGQUEUE_API BOOL KillTimer(HWND window, UINT_PTR id);

// A window that only receives messages, owned by the calling thread, whose
// messages DispatchMessageA hands to procedure. It goes with its thread.
ORLAN_MSGQUEUE_API HWND CreateMessageWindow(WNDPROC procedure);
ORLAN_MSGQUEUE_API BOOL DestroyWindow(HWND window);

namespace OrlanMsgQueue {

// Timers are measured by this clock. Tests switch to a manual clock, which
// moves only when advanced; waiting threads then re-check their timers.
ORLAN_MSGQUEUE_API void useManualClock();
ORLAN_MSGQUEUE_API void advanceManualClock(std::chrono::milliseconds step);
ORLAN_MSGQUEUE_API void useSteadyClock();

} // namespace OrlanMsgQueue
