// The demo's story: backgrounds, two characters, a choice (right click: stay), a click map,
// a call and a shake, with music, a looped ambient sound and voices.
@BG S000,0
@MUSIC 1
@BG BG01,1
@SELOOP AMBIENT,1
#AOI
@CV AOI_001
ようこそ、velt のデモへ。
@SPR CHAR_A,1
背景と立ち絵、選択肢と画面の揺れを少しだけお見せします。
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
:REST
@SLEEP 1000
@GO REST
