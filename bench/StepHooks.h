#pragma once

#include <windows.h>

// Times the steps of checking the due ones inside the benchmark's own process, on the
// updater's real code path: the program's import table is pointed at timing wrappers of
// the platform calls each step makes (and the DOM document's loadXML at one of its own),
// so nothing of the updater changes for the measurement.

// The steps a manifest's check is made of, in the order the run takes them.
enum CheckStep
{
    STEP_FILE_CREATE,  // the new download file
    STEP_THREAD_START, // the transfer's thread: its start and its apartment
    STEP_THREAD_END,   // the transfer's thread: its apartment left, its end, the wake-up
    STEP_WATCH,        // the stall watch's timer and the internet layer's time-outs
    STEP_CACHE_BEFORE, // cache-entry removal before the transfer
    STEP_TRANSFER,     // URLDownloadToFileW itself
    STEP_RELEASE,      // the transfer's bindings let go of, on its thread
    STEP_CACHE_AFTER,  // cache-entry removal after the transfer
    STEP_OPEN_READ,    // opening the file (every try), its size and its read
    STEP_DECODE,       // MultiByteToWideChar
    STEP_PARSE,        // the DOM document's creation, settings and loadXML
    STEP_WALK,         // the entries read from the document, and its release
    STEP_FILE_DELETE,  // DeleteFileW
    STEP_LOG,          // the log's writes (WriteFile)
    STEP_HANDOFF,      // a thread set going by another: the transfer's, and back
    STEP_FILE_CHECKS,  // file information reads (the download folder judged, the file's size)
    STEP_HANDLES,      // events made, set and reset, handles closed
    STEP_CLOCK,        // clock reads: the due checks and the log's time stamps
    STEP_WINDOWS,      // windows made and destroyed: the transfer threads' own
    STEP_TOKEN,        // the process token opened and its user and owner read
    STEP_FOLDER,       // the download folder opened as it is and its owner read
    STEP_SIGNATURE,    // a signature's decode, digest, signer, verification and chain
    STEP_COUNT
};

struct CheckStepTimes
{
    double milliseconds[STEP_COUNT] = {};
    unsigned calls[STEP_COUNT] = {};
};

// Points the program's imports at the timing wrappers; the calling thread is the run's.
// False when an import could not be found.
bool InstallStepHooks();
// The times summed since the last call, and starts a new sum.
CheckStepTimes TakeStepTimes();
// The step's name as the benchmark prints it.
const char* CheckStepName(CheckStep step);
