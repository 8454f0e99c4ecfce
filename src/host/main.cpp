// Placeholder entry until the host is built.
int main() { return 0; }
