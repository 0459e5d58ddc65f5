// Global definitions of the demo.
#AOI	>アオイ
#HARU	>ハル
