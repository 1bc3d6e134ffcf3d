#pragma once
// kolpent --batch --recursive TREE: the tree cataloged in one process. Each directory of the
// walk (kolpent/directory_tree.h) is listed and cataloged exactly as kolpent --batch DIR lists
// and catalogs it, the same library code run in-process: its new DIRLIST written beside the
// one it replaces, with the aliases that one gave, and the program's pass in batch mode,
// which replaces the DIRLIST and CATALOG together once it is complete, or leaves both as they
// were. Several directories' passes run at once, each on a thread of its own and each in its
// listing's order; the documents of all of them are read ahead by one set of workers and
// reader processes (app/pass_files.h), so a tree of small directories keeps storage and the
// processors as busy as one large directory does.
//
// The lines are told in the walk's order, each directory's together, whatever order the
// passes end in (the lines of a directory done before those ahead of it wait for them): on
// standard output its count line, on standard error its error lines, each after "kolpent: "
// and the directory's path. A directory that cannot be read, listed or cataloged is told and
// the others are cataloged all the same. Where standard error is a terminal, one progress line
// stands for the whole tree. A signal that asks the run to end (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT) ends every pass under way as it ends kolp --batch, each directory's earlier CATALOG
// and DIRLIST left as they were; no directory is begun after it, and a last line on standard
// error tells how many were cataloged.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/linux/batch/progress_display.h"
#include "platform/linux/read_ahead/document_read_ahead.h"

namespace kolp {

struct TreeRunSettings {
  std::string tree;
  // Where the lines go, standard output and standard error unless a test gives its own; the
  // progress line goes where the error lines go.
  std::function<void(std::string_view)> out;
  std::function<void(std::string_view)> err;
  ProgressLineKind progress = ProgressLineKind::none;
  // The read-ahead of the whole run, shared by the passes (none reads each directory's
  // documents one after the other), and how many directories' passes run at once.
  std::optional<ReadAheadSettings> readAhead;
  int passes = 1;
};

// The settings of kolpent's own run over the tree: the read-ahead as KOLP_READ_AHEAD says
// (app/pass_files.h), as many passes at once as it has workers, the progress line where
// standard error is a terminal.
TreeRunSettings programsTreeRun(const std::string& tree);

// The run over the tree. Gives the exit status: 0 when every directory was cataloged, 1 when
// any could not be (or the reader program of documents could not be started), 128 + N after
// signal N.
int catalogTree(const TreeRunSettings& settings);

// The whole of kolpent (kolpent/kolpent_host.h), with its tree cataloged here.
int runKolpentProgram(int argc, char** argv);

}  // namespace kolp
