// Operands and meanings of the script commands, and the listing built from the table.
#include "compiler/command_docs.h"

#include <cstring>

#include "script/commands.h"

namespace velt::compiler {
namespace {

// SPEED: 0 at once, 1 the default transition, up to 128 as given; larger values are
// milliseconds / 100 + 127 (at most 255).
const CommandDoc kHeaders[] = {
    {"SELECT", "[VAR]", "choice menu of the items in the block that follows; a non-zero VAR n picks item n-1 without the menu"},
    {"CLICKMAP", "NAME", "click map NAME instead of a menu; the items of the block are its areas"},
    {"SWITCH", "", "runs the first item of the block whose condition holds"},
};

// Each keyword must equal a command-table keyword byte for byte, trailing blank included, because
// commandDoc compares with strcmp. An entry that differs only in that blank is never found, and
// the listing then shows "(no description)" for the command.
const CommandDoc kDocs[] = {
    {"BG ", "NAME[,SPEED]", "background picture; sprites are cleared first (S + three hex digits: a solid colour)"},
    {"GRA ", "NAME[,SPEED]", "the same as BG"},
    {"BGKEEP ", "NAME[,SPEED]", "background picture keeping the sprites"},
    {"SPR", "NAME1[,NAME2..][,SPEED]", "up to five character sprites in layout positions; \"-\" keeps a position, an empty name empties it"},
    {"CLRS", "[SPEED]", "remove the sprites"},
    {"CLRB", "[SPEED]", "the same as CLRS"},
    {"CV ", "NAME", "play a voice (vt_cv/NAME.ogg)"},
    {"SE ", "NAME", "play a sound effect (vt_se/NAME.ogg)"},
    {"SELOOP", "NAME,N", "looped sound effect in channel N"},
    {"SEOFF", "[N]", "stop looped sound effects"},
    {"XFADE ", "", "no effect"},
    {"MUSIC ", "N", "play music track N (entry M01, M02 ...); 0 stops, a negative number fades out"},
    {"JMP ", "SCRIPT[:LABEL]", "continue in another script (at a label), refreshing the pictures"},
    {"CHAIN ", "SCRIPT[:LABEL]", "continue in another script without refreshing the pictures"},
    {"CALL ", "SCRIPT[:LABEL]", "run another script and come back after its END or RETURN"},
    {"GO ", "LABEL", "continue at a label of this script"},
    {"IF ", "CONDITION [@COMMAND | !ASSIGNMENT]", "run the next block (or the command on the same line) when the condition holds"},
    {"ELSE", "", "the block after it runs when the IF before did not"},
    {"END", "", "end of the script: return from a CALL, or the end of the story"},
    {"RETURN", "", "the same as END"},
    {"STOP", "", "end this frame's run and leave skip mode"},
    {"SHAKE ", "MODE,AMOUNT,TIME", "shake the screen"},
    {"WIN_OPEN", "[N]", "open the message window"},
    {"WIN_CLOSE", "[N]", "close the message window"},
    {"SLEEP ", "MS", "wait MS milliseconds"},
    {"UNTIL", "[CV|SE]", "wait until the voice, the sound effect, or either has finished"},
    {"GAMEINIT", "", "reset the game's variables for a new game"},
    {"LOOP", "[CONDITION]", "repeat the next block while the condition holds (always without one)"},
    {"BRING ", "N1[,N2..] | FAST | SLOW", "sprite placement"},
    {"TITLE ", "TEXT", "chapter title shown with saved games"},
    {"SAVECTRL ", "N", "0 allows saving, 1 forbids it, 2 loading too, 3 greys the whole window menu"},
    {"MASK", "[NAME]", "mask picture for the next transition"},
    {"MAP", "NAME", "no effect; ends this frame's run"},
    {"DBG_MODE", "N", "debug mode on or off"},
    {"GAMECLR", "", "mark the game as cleared"},
    {"EXITGAME", "", "end the game"},
    {"LOAD", "N", "open the load screen, or load slot N"},
    {"CJMP", "[VAR]", "runs item v of the block that follows, v the value of VAR (default S6; 0 is the first)"},
    {"SETNAME", "TEXT,N", "let the player enter name N"},
    {"CONFIG", "", "open the config screen"},
    {"VIEWER ", "N", "open the viewer (gallery, music room, recollection)"},
    {"OVR ", "NAME[,SPEED]", "overlay picture; an empty name removes it"},
    {"WATCH ", "ON | OFF | N,VAR", "debug watch list"},
    {"OBJ_SET ", "SLOT,NAME,X,Y,N", "show an object picture"},
    {"OBJ_DEL ", "SLOT", "remove an object (-1: all)"},
    {"OBJ_IN ", "SLOT,A,B,C,D", "fade an object in"},
    {"OBJ_OUT ", "SLOT,A,B,C,D", "fade an object out"},
    {"OBJ_MOV ", "SLOT,A,B,C,D", "move an object"},
    {"ANIM ", "NAME", "play a movie"},
    {"MAINTENANCE", "N", "maintenance task; ends this frame's run"},
    {"BREAK", "", "leave the choice block"},
    {"MAKE_MASK ", "N", "make a mask picture"},
    {"TW_SET", "N", "message window setting"},
    {"WEB ", "ADDRESS", "open the address with the system's browser (letter case kept)"},
    {"FACE", "[NAME][,SPEED]", "face picture beside the message window; no name removes it"},
    {"VSYNC", "", "end this frame's run"},
    {"OBJ ", "VAR1,VAR2,VAR3[,..VAR6]", "object fields from variables"},
    {"SPECIAL", "N", "special title screen"},
    {"SCROLL ", "NAME,N[,M]", "scrolling picture"},
    {"ROLLMODE ", "A,B,C", "scrolling credits roll"},
    {"GRA_ENTRY ", "NAME", "mark a picture as seen for the gallery"},
    {"GAME", "", "end this frame's run"},
    {"UPDATE", "[SPEED]", "show the composed picture"},
    {"IN_SPR ", "SLOT,A,B[,C]", "a sprite enters"},
    {"OUT_SPR ", "SLOT,A,B[,C]", "a sprite leaves"},
    {"MOV_SPR", "SLOT,A,B[,C]", "a sprite moves"},
    {"CLICK", "", "wait for a click, keeping the text"},
    {"CLS", "", "clear the message text"},
    {"POS_SPR ", "SLOT,X,Y,N", "sprite position"},
    {"MFADE", "N,NAME", "picture fade through a mask"},
    {"CHAR", "SLOT,NAME,X,Y", "character picture at a free position (slot 0..39)"},
    {"DEL_CHAR", "SLOT", "remove a character picture (-1: all)"},
    {"MEMCLR", "", "refresh the pictures"},
    {"MULTI ", "NAME | OFF", "play an additional sound (a voice or an effect); OFF stops them"},
    {"CHG_TW ", "NAME,N1..N10", "message window picture and layout"},
    {"TW_MODE", "N", "message window mode"},
    {"TRANS_SPR", "A,B", "sprite table entry"},
    {"ZOOM_SPR", "SLOT,A,B", "sprite zoom"},
    {"DICT", "N", "no effect"},
    {"SAVE_THMB", "NAME", "picture for the thumbnails of saved games"},
    {"LPSEFO", "TIME,N", "fade a looped effect out"},
    {"BGZOOM", "A,B,C,D", "background zoom"},
    {"LPSEFI", "NAME,TIME,N", "fade a looped effect in"},
    {"LPSEXF", "NAME,TIME", "cross-fade the looped effect"},
    {"READFLAG", "MODE,FIRST,LAST", "set (MODE 1) or clear (0) the read marks FIRST..LAST"},
    {"SEENFLAG", "MODE,FIRST,LAST", "set or clear the seen flags of gallery pictures FIRST..LAST"},
    {"SET_SPR", "[A|X|Y,]N1..N5 | R", "sprite layout values (R: reset)"},
    {"BG_ANIM", "[!]NAME[,SPEED]", "movie as background (\"!\": play once)"},
    {"BGCV", "NAME", "background voice"},
    {"EXIT_KAISO", "", "leave a recollection"},
    {"CALL2 ", "SCRIPT[:LABEL]", "run a script in the second slot"},
    {"MANPU ", "NAME,N", "manga mark over a character"},
    {"SELTREE", "NAME", "selection tree screen"},
};

// Markdown table cells end at "|", so each "|" in a cell is written as "\|". For example, "A | B"
// becomes "A \| B"; every other character passes unchanged.
std::string escapeCell(std::string s) {
  std::string out;
  for (char c : s) {
    if (c == '|') out += "\\|";
    else out.push_back(c);
  }
  return out;
}

}  // namespace

// Searches kDocs in order for an exact, case-sensitive match, and the first entry with that
// keyword wins. SELECT, CLICKMAP and SWITCH live only in kHeaders, so asking for them gives
// nullptr, as does any keyword absent from kDocs.
const CommandDoc* commandDoc(const char* keyword) {
  for (const CommandDoc& d : kDocs)
    if (!std::strcmp(d.keyword, keyword)) return &d;
  return nullptr;
}

std::string commandListing(bool markdown) {
  std::string out;
  // Writes one row. A trailing blank on the keyword is dropped from the shown form; Markdown
  // reports it as "yes" in the "Blank needed" column, while plain text drops it without a mark.
  // Operands follow after one space only when they are non-empty, so "CLRS" with "[SPEED]" shows
  // "@CLRS [SPEED]" and "END" shows "@END".
  auto line = [&](const std::string& keyword, const char* operands, const char* meaning) {
    std::string word = keyword;
    const bool blank = !word.empty() && word.back() == ' ';
    if (blank) word.pop_back();
    if (markdown) {
      std::string form = "@" + word + (*operands ? " " + std::string(operands) : std::string());
      // The form is escaped as well as the meaning because operand lists such as "ON | OFF |
      // N,VAR" contain "|", which would otherwise split the cell even inside backticks.
      out += "| `" + escapeCell(form) + "` | " + (blank ? "yes" : "") + " | " + escapeCell(meaning) + " |\n";
    } else {
      std::string form = "@" + word + (*operands ? " " + std::string(operands) : std::string());
      // Plain rows line their meanings up at column 41. "@CLRS [SPEED]" (13 characters) is padded
      // to 40 and followed by one more space; a form of 40 characters or more is not cut and gets
      // just the one space.
      if (form.size() < 40) form.resize(40, ' ');
      out += form + " " + meaning + "\n";
    }
  };
  // Only Markdown output gets header rows; plain output starts directly with the first command.
  if (markdown) {
    out += "| Command | Blank needed | Meaning |\n";
    out += "|---|---|---|\n";
  }
  // Choice headers come before the table entries. Their keywords have no trailing blank, so their
  // "Blank needed" cell stays empty.
  for (const CommandDoc& h : kHeaders) line(h.keyword, h.operands, h.meaning);
  // Lists every command-table entry but the last, in table order. An entry without a CommandDoc
  // still gets a row, with no operands and "(no description)".
  for (int i = 0; i < script::kCommandTableSize - 1; ++i) {
    const script::CommandInfo& c = script::kCommandTable[i];
    const CommandDoc* d = commandDoc(c.keyword);
    line(c.keyword, d ? d->operands : "", d ? d->meaning : "(no description)");
  }
  return out;
}

}  // namespace velt::compiler
