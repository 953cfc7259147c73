// The two complete settings states that save_loop_child alternates between. Their values differ
// in every key and in length, so a file holding part of one and part of the other, or a cut
// write, can never pass for either.
#pragma once

#include "config/settings.h"

namespace launcher {

inline ConfigControls SaveKillStateA() {
  ConfigControls c;
  c.ID = u"alice";
  c.Pwd = u"p\u00E4ssw\u00F6rt-\u5BC6\u7801-1";
  c.IPv6 = false;
  c.D3D9 = false;
  return c;
}

inline ConfigControls SaveKillStateB() {
  ConfigControls c;
  c.ID = u"bob_the_long_named_player";
  c.Pwd = u"x";
  c.IPv6 = true;
  c.D3D9 = true;
  return c;
}

}  // namespace launcher
