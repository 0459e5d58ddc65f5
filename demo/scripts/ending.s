// The farewell, called from the story and returning to it.
@SHAKE 0,10,80
@IF V3=1
{
#AOI
海へ続く扉を選んだね。
}
@ELSE
{
#HARU
森へ続く扉を選んだね。
}
#AOI
@CV AOI_003
遊んでくれてありがとう。
!V2=V2+1
@RETURN
