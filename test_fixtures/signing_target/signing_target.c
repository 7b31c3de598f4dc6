/* A tiny executable that the signer-check tests sign at build time. */
int main(void) {
  return 0;
}
