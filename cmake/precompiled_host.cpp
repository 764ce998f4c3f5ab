// The program that compiles the tests' precompiled headers; never run.
int main() { return 0; }
