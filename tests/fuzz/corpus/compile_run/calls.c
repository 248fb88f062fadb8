int f(int a) { return a > 1 ? a * f(a - 1) : 1; }
int main(void) { int x = f(5); char s[] = "hi"; return x + s[0]; }
