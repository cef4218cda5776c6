// DOS services over the host file system: drives, DOS paths, files, directory search and the
// command interpreter. Calls answer like their INT 21h counterparts: a value >= 0 on success,
// minus the DOS error number on failure. Every call is safe to make from any thread.
//
// This header brings in the whole layer; each part also has a header of its own.
#pragma once

#include "pc/dos/errors.h"
#include "pc/dos/files.h"
#include "pc/dos/drives.h"
#include "pc/dos/paths.h"
#include "pc/dos/names.h"
#include "pc/dos/search.h"
#include "pc/dos/command.h"
