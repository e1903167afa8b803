// Test module: depends on alpha, carries no resources and does not export AlphaValue.
extern "C" int AlphaValue();
extern "C" __attribute__((visibility("default"))) int BetaValue() { return AlphaValue() + 1; }
