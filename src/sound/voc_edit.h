// Editing voice files: joining files one after the other, trimming one to a stretch of time, and
// measuring a file's length. The sound is never decoded and encoded again where it need not be:
// a join copies every block as it stands, a trim copies the blocks inside the stretch and
// writes only the cut part of a block that cannot keep its codec as plain PCM.
//
// A job does its work a piece at a time, so that a program can show its progress and stop it.
// It writes into a new file of a name of its own in the output's folder and puts that file in
// the output's place only once it is complete: a stopped or failed job leaves no output behind
// and never changes an input. Memory stays bounded whatever the size of the files.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "sound/byte_stream.h"

namespace sound {

// Files by name, which src/pc/ supplies: the DOS layer's for the workbench, the host's for cardkit.
struct EditFiles {
    // Opens an existing file for reading, with its length in bytes.
    bool (*open)(const std::string& name, ByteStream& stream, std::int64_t& length) = nullptr;
    // Creates a new file of a name of its own in the folder of `beside`, for reading and writing.
    bool (*create)(const std::string& beside, std::string& name, ByteStream& stream) = nullptr;
    // Closes a stream that open or create gave; false when what was written is not kept.
    bool (*close)(const ByteStream& stream) = nullptr;
    // Puts the file `from` in the place of `to`, replacing the file there if there is one.
    bool (*replace)(const std::string& from, const std::string& to) = nullptr;
    void (*remove)(const std::string& name) = nullptr;
    // True when both names stand for one existing file.
    bool (*same)(const std::string& a, const std::string& b) = nullptr;
};

enum class EditError : std::uint8_t {
    none,
    open_input,      // an input cannot be opened (`error_file` names it)
    not_voice,       // an input is not a voice file
    read_input,      // an input could not be read to its end
    create_output,   // no new file can be made in the output's folder
    write_output,    // the output could not be written
    disk_full,
    output_is_input, // a trim would write over the file it trims
    stopped,         // voc_edit_stop ended the job
};

constexpr double edit_end = std::numeric_limits<double>::infinity();

struct EditState; // the work in progress

struct VocEdit {
    // What was asked.
    EditFiles files;
    std::vector<std::string> inputs;
    std::string output;   // empty: write into `scratch` instead (which the caller owns)
    ByteStream scratch;
    double from = 0;      // seconds; a trim's stretch
    double to = edit_end;
    // The outcome, once voc_edit_step has answered false.
    EditError error = EditError::none;
    std::string error_file;
    double seconds = 0;   // the length of the output (of the input, when measuring)
    std::shared_ptr<EditState> state;
};

// Starting a job; then voc_edit_step until it answers false.
void voc_join_start(VocEdit& job, const EditFiles& files, std::vector<std::string> inputs, std::string output);
void voc_trim_start(VocEdit& job, const EditFiles& files, std::string input, std::string output, double from,
                    double to);
// A join into a stream of the caller's, which is left open; it must read and seek too.
void voc_join_into(VocEdit& job, const EditFiles& files, std::vector<std::string> inputs, ByteStream scratch);
// A trim into a stream of the caller's (a scratch file to play), which is left open.
void voc_trim_into(VocEdit& job, const EditFiles& files, std::string input, ByteStream scratch, double from,
                   double to);
// The input's length in seconds, into `seconds`; nothing is written.
void voc_measure_start(VocEdit& job, const EditFiles& files, std::string input);

// Does the next piece of work: true while there is more to do.
bool voc_edit_step(VocEdit& job);
// How far the job has come, from 0 to 1.
double voc_edit_progress(const VocEdit& job);
// Ends a job that has not finished: its new file is removed, the error is `stopped`.
void voc_edit_stop(VocEdit& job);
// Steps the job to its end; answers its error.
EditError voc_edit_run(VocEdit& job);

} // namespace sound
