// The two ways any part of the program tells the user something: a line in
// the message window, and a notice box that waits for a key. The screen side
// draws them through the display it installs; until then both show nothing.
#ifndef VDX_CORE_MESSAGES_H_
#define VDX_CORE_MESSAGES_H_

#include <string_view>

namespace vdx {

class MessageDisplay {
 public:
  virtual ~MessageDisplay() = default;
  // Replaces the message line with `text`; an empty text clears it.
  virtual void Message(std::string_view text) = 0;
  // Shows `text` in the notice box, waits for one key and hides the box.
  virtual void Notice(std::string_view text) = 0;
};

// Installs the display the two calls below go to; nullptr silences them.
// The display is not owned.
void SetMessageDisplay(MessageDisplay* display);

// Replaces the message line with `text`, centred; an empty text clears it.
void ShowMessage(std::string_view text);
// Sounds the warning tone, shows `text` centred in the notice box, waits for
// one key (key script first) and hides the box again.
void ShowNotice(std::string_view text);
// ShowNotice for a notice that tells how the run came out rather than warns
// (an unattended run that found no duplicates): on standard error it is a
// stage line, which --quiet leaves out.
void ShowOutcomeNotice(std::string_view text);
// For every notice box shown, ShowNotice's and those filled directly: the
// text as one line goes to standard error when no terminal shows the screen,
// and the run's first notice is kept, to say why a run that fails did so.
void RecordNotice(std::string_view text);

}  // namespace vdx

#endif  // VDX_CORE_MESSAGES_H_
