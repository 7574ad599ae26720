// The process-wide change log ("partial-update") of uncommitted changes.
#pragma once

#include <libxml/tree.h>

#include <string>

struct log_command {
    const char *action = "";       // "add", "update", "delete" or "move"
    std::string xpath;             // xpath, or from-xpath of a move
    const char *fragment = nullptr;
    xmlNodePtr data_node = nullptr;  // the fragment as stored, copied in place of parsing it
    int position = -1;             // "add" only
    std::string to_xpath;          // move only
};

// Frees the current log and starts a new empty one.
void change_log_reset();
// Frees the log and leaves none: edits fail until the next reset.
int change_log_discard();
// A new empty log sharing `config`'s names (nullptr: no memory).
xmlDocPtr change_log_new(xmlDocPtr config);
// Frees the current log (its waiting copies untaken) and keeps `log` instead.
void change_log_replace(xmlDocPtr log);
// The log, every command's data copied in.
xmlDocPtr change_log_document();
// Whether there is a log (its waiting copies stay waiting).
bool change_log_exists();
int partial_update_log_command(xmlDocPtr log, const log_command &command, xmlNodePtr *appended = nullptr);
// Appends to the current log (journaled, so that a failing edit takes its
// commands back); ignored when there is none.
void change_log_append(const log_command &command);
// The same, its texts moved where a command waits.
void change_log_append(log_command &&command);
// `node` of the configuration is about to change, move or leave: the log's
// data still to be copied from it, from inside it or from around it, is
// copied first.
void change_log_before_change(xmlNodePtr node);
// `node` has just been linked into the configuration: the data still to be
// copied from around it is copied as it was before.
void change_log_linked(xmlNodePtr node);
// Copies every command's data still to be copied (the configuration is
// about to be replaced).
void change_log_settle();
// A logged command taken back: its data is copied from nowhere.
void change_log_forget(xmlNodePtr command);
// The last command still waiting to be made an element is taken back (the
// journal recorded it without a node).
void change_log_take_back_waiting();
// Whether the log holds a command, made or waiting.
bool change_log_holds_commands();
// Remembers the configuration stamp that commit compares against.
void config_stamp_save(int session_id);

// Writes `doc` to `path` (gzip level 9 when `compress`) through a new file
// beside it that then takes its name; on failure the old file is unchanged
// and the reason, with the file name, is recorded (and the cause alone, the
// system's reason, put in `cause` when given). `in_place` (when given) tells
// whether the new file has the target's name, which it keeps when only the
// folder's sync to disk failed after it.
int config_save_atomic(int session_id, xmlDocPtr doc, const char *path, int compress, std::string *cause = nullptr,
                       bool *in_place = nullptr);
