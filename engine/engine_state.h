#pragma once
// MainModule: the engine library's module: its start-up, the little state
// it keeps between calls (the stop request and the batch key cache) and the
// folder services its classes share.
#include <QString>
#include <QStringList>
#include <cstdint>

#include "engine/batch_key_state.h"

class QLineEdit;

namespace engine::MainModule {

// True when the platform counts as the newer system family; selects the
// archiver's "-n1" switch. Linux always does.
extern bool IsNT;
// Non-zero once the progress window's stop button was pressed. The record
// codec honours it between blocks and sets it back to 0.
extern int16_t StopRequested;
// Names of the caller's own bookkeeping files at the top of a job's
// folder (a protected folder's check-out markers). While set, the drivers
// never encrypt such a file, never delete it, and never restore a record
// or copy of that name there. Empty outside such a job.
extern QStringList CallerFiles;
// A token the caller keeps in its own record of the job (a protected
// folder's check-in note): while set, each source the deletion stage moves
// aside before wiping it carries the token in its work name, so that a job
// cut short there leaves copies that a later run can prove its own. Empty
// outside such a job.
extern QString WorkNameToken;
// The batch flag and the key state kept across the records of a batch.
BatchKeyState& batchKeyState();

// Start-up: settings defaults and upgrade. Runs once per process; later
// calls do nothing (runMainAgain lets tests repeat it).
void Main();
void runMainAgain();

// INSTALL of BREVANE\V800 with a trailing "/". It is never the root:
// without an install folder setting it is the private work folder.
QString GetInstallFolder();
// The folder for the engine's temporary files, with a trailing "/". It is
// never the root: without an install folder or a reserve folder setting it
// is the private work folder.
QString GetWorkFolder();
void CheckWindowsNT();
void SelectWholeText(QLineEdit* box);
void ShellOpenFile(const QString& FileName, const QString& Parameters);

// Settings of the engine.
inline constexpr const char* AppName = "BREVANE";
inline constexpr const char* SectionMain = "V800";
inline constexpr const char* SectionSetting = "V800\\SETTING";
inline constexpr const char* SectionForm = "V800\\FORM";
// Machine values of the work and reserve folders.
inline constexpr const char* SystemKey = "SOFTWARE\\Varnholt\\user\\System\\";

}  // namespace engine::MainModule
