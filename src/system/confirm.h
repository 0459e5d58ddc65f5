// The confirmation box: yes/no questions, notices, the timed "saved" notice and name entry;
// the texts it shows and their replacements from "_sys_mes".
#pragma once

#include <array>
#include <functional>
#include <string>

namespace velt::system {

enum ConfirmKind {
  kConfirmNone = 0, kConfirmName = 1, kConfirmExit = 2, kConfirmTitle = 3, kConfirmOverwrite = 4,
  kConfirmDelete = 5, kConfirmTimed = 6, kConfirmLoad = 7, kConfirmEndReplay = 8, kConfirmOverCopy = 9,
  kConfirmNotice = 10,
};

// The texts, by their key in "_sys_mes".
enum ConfirmText {
  kTextExit, kTextKaiso, kTextTitle, kTextLoad, kTextSaved, kTextQuickLoad, kTextQuickSaved, kTextDelete,
  kTextOverCopy, kTextOverSave, kTextChangeName, kTextCantSave, kTextCount,
};

// Read once at start-up. Wiped by reset().
struct SystemTexts {
  std::array<std::string, kTextCount> text;  // CP932
  int graX = 0, graY = 0, graCentre = 0;     // CONFIRM_GRA: where a picture message stands
};
extern SystemTexts systemTexts;

// The open box. Wiped by reset() and closeConfirm().
struct ConfirmBox {
  int kind = 0;            // mirrors play.confirmActive
  std::string text;        // CP932, "\n" between lines; ">NAME" is a picture message
  int phase = 0;           // 1 opening, 0 open, 2 closing after yes, 3 closing towards the title
  int counter = 0;
  int hover = 0;           // 0, 1 yes, 2 no/OK
  int noticeCounter = 0;   // kind 6
  // Geometry in game-screen pixels, fixed when the box opens.
  int panelX = 0, panelY = 0, panelW = 0, panelH = 0;
  int yesX = 0, yesY = 0, noX = 0, noY = 0, buttonW = 0, buttonH = 0;
  int nameEntry = -1;      // kind 1: the name the field sets (0..3 the player's names)
  std::function<void()> onYes;
};
extern ConfirmBox confirmBox;

// The defaults, then the replacements of a "_sys_mes" text (lines; keys compared exactly).
void setDefaultTexts();
void applySystemMessages(const std::string& fileText);
// The key's text (CP932).
const std::string& systemText(int which);

void showConfirmText(const std::string& text, int kind, std::function<void()> onYes = {});
// Name entry (openNameEntry, system.h): a field of at most 12 bytes.
constexpr int kNameBytes = 12;
// Only double-byte characters make a name.
bool validName(const std::string& name);
// S6 follows the names; the registry keeps names n..3 (n outside 0..3: nothing is written).
void storeNames(int n);
void closeConfirm();
void releaseConfirmParts();  // the box's pictures (closing, and a fresh engine life)
// The pointer moved: which button lies under it.
void confirmPointer(int x, int y);
// A press while the box is open (bit 1 left, bit 2 right, as the input's button bits).
void confirmClick(int buttons);
// One frame of the box's counters (the notice fades, the opening and the yes blink).
void confirmFrame();  // a frame of the open box: its counters, then its drawing (composer step)
// The timed notice's opacity on its n-th frame: 8 frames in, 16 at full, 8 out, then 0.
int noticeAlpha(int n);

}  // namespace velt::system
