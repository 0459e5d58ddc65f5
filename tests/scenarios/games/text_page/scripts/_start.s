// Story text in the window: a fade in, typing at two speeds, colours, ruby, a stop, skip.
!G67=255
!G58=200
@BG S000,0
@WIN_OPEN 500
>ALICE
あいうえおかきくけこ
!G58=100
あいうえおかきくけこ
!G58=255
あか[C F00]かきく\
[~るび]漢字です\
とめる[=]みえない
!G58=100
さしすせそ\
=
:HOLD
@GAME
@GO HOLD
