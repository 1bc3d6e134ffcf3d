#pragma once
// The one screen of built-in documentation, shown on a yes to the documentation question and
// kept until a key is pressed.

#include <array>
#include <string_view>

#include "runtime/runtime.h"

namespace kolp {

struct DocumentationLine {
  int column;  // where the line starts; the two-dot example starts in column 1
  std::string_view text;
};

// The 23 lines of the screen, shown on rows 1 to 23. No line is longer than 74 characters, so
// none reaches column 80 and wraps.
inline constexpr std::array<DocumentationLine, 23> documentationLines{{
    {6, "     ***  KOLP: FILE IDENTIFICATION INDEX SYSTEM  ***"},
    {6, "   Builds an index of the documents in one directory: for each document"},
    {6, "   one line of description, found inside the document itself, is listed"},
    {6, "   under its file name in a paged report ready for the printer."},
    {6, " "},
    {6, "KOLP creates a report listing WordStar and ASCII filenames found"},
    {6, "in a directory plus one line of descriptive information of up to 65"},
    {6, "characters about each file.  It ignores files with the extensions:"},
    {6, "BAS, BAT, C, DAT, DEF, DCT, DEF, EXE, NDX, OVR, SAV."},
    {6, " "},
    {6, "Descriptive information about a file is entered by the user.  It"},
    {6, "may be part of a memo following the word 'SUBJECT:' or 'Subject:'"},
    {6, "(including the colon) within the first 20 lines, OR, it may follow"},
    {6, "TWO (2) dots found within the first five (5) lines of the file."},
    {6, "The two dots are a WordStar convention for in-document Comments"},
    {6, "and don't print as print as part of the document.  For example,"},
    {6, "(note: first dot must be column 1):"},
    {1, "..THIS FILE CONTAINS AN OUTLINE FOR AN ARTICLE ON DOS WRITTEN 2/27/85"},
    {6, " "},
    {6, "To operate: copy KOLPENT.BAT, KOLP.EXE to the directory to index;"},
    {6, "SORT.EXE is also needed.  At prompt, enter KOLPENT"},
    {6, "The output is a file called CATALOG which can be printed immediately"},
    {6, "or edited and printed later."},
}};

// Shown on row 25 from column 6 while the screen waits for a key.
inline constexpr std::string_view documentationPrompt = "Press Any Key to Continue... ";

// Clears the screen, shows the 23 lines and waits for any key, an extended key or a Ctrl-Break
// included; the key is discarded. Raises nothing.
void showDocumentation(Runtime& rt);

}  // namespace kolp
