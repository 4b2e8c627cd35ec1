#pragma once
// The six sound cues a turn and the window ask for, by player. Which file
// each one plays and how it is played is the windows' business.

namespace tarsel {

enum class Cue {
    KeyClick,  // MediaPlayer1, Sound\KeyBoard.wav: the input line changed
    UserLine,  // MediaPlayer2, Sound\Button3.wav: a Say turn shows the user line
    Layout,    // MediaPlayer3, Sound\Button2.wav: the layout converter
    Shake,     // MediaPlayer4, Sound\Button1.wav: the window shake
    BotReply,  // MediaPlayer5, Sound\CpuSound.wav: a reply or an idle remark
    Close,     // MediaPlayer6, Sound\Close.wav: the farewell close
};

}  // namespace tarsel
