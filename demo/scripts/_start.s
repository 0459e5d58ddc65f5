// The demo's story: backgrounds, two characters, story text in the message window, a choice
// (right click: stay), a click map, a call and a shake, with music, a looped ambient sound
// and voices.
// Until the config screen exists the demo picks its own text speed and window opacity.
!G58=200
!G67=220
// A story is in play: saving is allowed (S key, the quick buttons, the window menu).
!S1=1
@SAVECTRL 0
@BG S000,0
@MUSIC 1
@BG BG01,1
@SELOOP AMBIENT,1
@WIN_OPEN 500
#AOI
@CV AOI_001
ようこそ、velt のデモへ。[W 500]\
ここでは[C F00]物語の文字[C FFF]がどう表示されるかをお見せします。
@SPR CHAR_A,1
#AOI
この町は[~ほしぞら]星空がきれいなことで知られています。夜になると丘の上の公園に人が集まって、流れ星が見えるまで空を見上げているのです。
>
@CV AOI_002
どこへ行きましょう？
@SELECT
{
<夕焼けを見に行く
!V1=1
<ここに残る
!V1=2
<CANCEL
!V1=3
}
@IF V1=1
{
@BG BG02,1
@SPR CHAR_A,CHAR_B,1
@SE CHIME
#HARU
@CV HARU_001
きれいな夕焼けだね。
}
@ELSE
{
@SPR -,CHAR_B,1
#HARU
@CV HARU_002
じゃあ、ここでのんびりしよう。
}
@CLICKMAP DOORS
{
<左の扉
!V3=1
<右の扉
!V3=2
}
@CALL ENDING
>
おしまい。
// The player's name (name 3, shown as $2): typed through the input method, kept by the player.
@SETNAME 最後に、あなたの名前を教えてください。,2
#AOI
$2さん、またね。
:REST
@SLEEP 1000
@GO REST
