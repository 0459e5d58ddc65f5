// The demo's story: backgrounds, two characters, a choice, a call and a shake.
@BG S000,0
@BG BG01,1
#AOI
ようこそ、velt のデモへ。
@SPR CHAR_A,1
背景と立ち絵、選択肢と画面の揺れを少しだけお見せします。
>
どこへ行きましょう？
@SELECT
{
<夕焼けを見に行く
!V1=1
<ここに残る
!V1=2
}
@IF V1=1
{
@BG BG02,1
@SPR CHAR_A,CHAR_B,1
#HARU
きれいな夕焼けだね。
}
@ELSE
{
@SPR -,CHAR_B,1
#HARU
じゃあ、ここでのんびりしよう。
}
@CALL ENDING
>
おしまい。
:REST
@SLEEP 1000
@GO REST
